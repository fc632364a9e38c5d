#pragma once
// Helpers of the analysis-pass tests: the rate of one test, a periodic stimulus recorded through
// the simulated rig's device under test, and the plain inverse spectrum of a stimulus.

#include "dsp/DataArray.h"
#include "dsp/FFT.h"
#include "dsp/RateConfig.h"
#include "platform/audio/SimDut.h"
#include "support/EngineState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel::testing {

// Publishes the rate (and the rate the stimuli were made for) for one test and restores the
// 48000 Hz set afterwards.
struct RateGuard {
    explicit RateGuard(int rate) {
        PublishSampleRate(rate);
        UpdateRate([&](RateConfig& c) { c.SweepSampleRate = rate; });
    }
    ~RateGuard() {
        PublishSampleRate(48000);
        UpdateRate([&](RateConfig& c) { c.SweepSampleRate = 48000.0; });
    }
    RateGuard(const RateGuard&) = delete;
    RateGuard& operator=(const RateGuard&) = delete;
};

// The stimulus played in a loop through the device under test; the second period is what a
// synchronised capture of one period records once everything has settled.
inline DataArray RecordThroughDut(const DataArray& stimulus, const SimSettings& settings, int rate,
                                  const std::vector<double>& room = {}) {
    constexpr int kBlock = 1024;
    SimDut dut(settings, rate, kBlock, room);
    const std::size_t n = stimulus.size();
    DataArray out(n);
    std::vector<double> block(kBlock);
    for (int period = 0; period < 2; ++period)
        for (std::size_t start = 0; start < n; start += kBlock) {
            for (int i = 0; i < kBlock; ++i) block[i] = stimulus[(start + i) % n];
            dut.Process(block.data());
            if (period == 1)
                for (int i = 0; i < kBlock && start + i < n; ++i) out[start + i] = block[i];
        }
    return out;
}

// conj(X) / |X|^2 for the bins 0 .. N/2 of the stimulus's spectrum (N a power of two), bin 0 and bins
// without energy set to 0.
inline FDomArray InverseOf(const DataArray& stimulus) {
    const int n = static_cast<int>(stimulus.size());
    DataArray re = stimulus;
    DataArray im(n, 0.0);
    const SineTablePtr table = MakeSineTable(n);
    FFTKernel(re.data(), im.data(), *table, true);
    double peak = 0.0;
    for (int i = 0; i <= n / 2; ++i) peak = std::max(peak, re[i] * re[i] + im[i] * im[i]);
    FDomArray inv;
    inv.Re.assign(n / 2 + 1, 0.0);
    inv.Im.assign(n / 2 + 1, 0.0);
    for (int i = 1; i <= n / 2; ++i) {
        const double p = re[i] * re[i] + im[i] * im[i];
        if (p > 1e-14 * peak) {
            inv.Re[i] = re[i] / p;
            inv.Im[i] = -im[i] / p;
        }
    }
    return inv;
}

} // namespace kel::testing
