#pragma once
// The record level in decibels. The gain state the capture processing reads (the input scale, the
// range, the automatic step) is a member of DeviceState.

#include "engine/devices/DeviceState.h"

namespace kel {

// Record level to decibels: at the 96 kHz rate the gain table by position (0, 8, 16 dB); otherwise
// round(20 log10(a + level (b - a) / 65536)) with a = 10^-1.575 and b = 10^1.225.
double RecLevelToDB(int level);

} // namespace kel
