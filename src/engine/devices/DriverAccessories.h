#pragma once
// State of the driver-measurement windows that the engine's block processing reads: the opto box's
// power sweep and 55 Hz tone, the photo-sync board test, and the photo-sync switch.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"

#include <atomic>
#include <memory>

namespace kel {

inline std::atomic<bool> PowerSweepOn{false};      // the output uses PowerSweepGain
inline std::atomic<double> PowerSweepGain{1.0e-5}; // 10^(-100/20)
inline std::atomic<double> DriveTrimGain{1.0};     // multiplies the gain during a compression run
inline std::atomic<bool> Use55HzTone{false};       // the opto box plays the 55 Hz tone
inline std::atomic<bool> OptoBoxVisible{false};

// Photo-sync board test.
inline std::atomic<bool> PSTFormShown{false};
inline std::atomic<int> PSTFunction{0}; // 0 test tone, 1 sweep select, 2 alternate sweeps
inline std::atomic<bool> PSTHigh{false};
inline std::atomic<double> PSTHighGain{1.0};
inline std::atomic<double> PSTLowGain{1.0};
inline AtomicSharedPtr<const DataArray> PSTToneTable;

// The photo-sync switch of the main window.
inline std::atomic<bool> PhotosyncEnabled{false};

} // namespace kel
