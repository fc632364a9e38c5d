#pragma once
// Impulse responses with a known decay for the waterfall and decay-view tests.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace kel::test {

// exp(-t/tau)·sin(2π·f0·t) from the peak position SampleRate/1000 on, over BlockLength samples.
inline DataArray Resonance(const RateConfig& rc, double f0, double tau) {
    DataArray ir(static_cast<std::size_t>(rc.BlockLength), 0.0);
    const int d = static_cast<int>(std::lround(rc.SampleRate / 1000.0));
    for (int i = d; i < rc.BlockLength; ++i) {
        const double t = (i - d) / static_cast<double>(rc.SampleRate);
        ir[i] = std::exp(-t / tau) * std::sin(2.0 * std::numbers::pi * f0 * t);
    }
    return ir;
}

} // namespace kel::test
