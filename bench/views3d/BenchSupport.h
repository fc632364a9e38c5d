#pragma once
// What the 3-D view benchmarks share: the application their drawing needs, and a response as an analysis
// pass delivers it.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"

#include <QApplication>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>

namespace kel::bench {

// A full QApplication (the polar window's benchmark needs widgets), offscreen unless the environment
// names a platform; it lives until the process ends.
inline void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_views3d";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// One block: the peak at 1 ms, two decaying resonances (2.5 kHz and 180 Hz), a little noise drawn from
// Seed, and with a non-zero Reflection a single reflection of that size at 3 ms.
inline DataArray SyntheticResponse(const RateConfig& rc, unsigned Seed, double Reflection = 0.0) {
    std::mt19937 gen(Seed);
    std::normal_distribution<double> noise(0.0, 1e-4);
    DataArray ir(static_cast<std::size_t>(rc.BlockLength));
    const int d = static_cast<int>(std::lround(rc.SampleRate / 1000.0));
    for (int i = 0; i < rc.BlockLength; ++i) {
        ir[i] = noise(gen);
        if (i < d) continue;
        const double t = (i - d) / static_cast<double>(rc.SampleRate);
        ir[i] += (i == d ? 1.0 : 0.0) +
                 0.3 * std::exp(-t / 0.0008) * std::sin(2 * std::numbers::pi * 2500 * t) +
                 0.2 * std::exp(-t / 0.004) * std::sin(2 * std::numbers::pi * 180 * t) +
                 (std::abs(t - 0.003) < 0.5 / rc.SampleRate ? Reflection : 0.0);
    }
    return ir;
}

} // namespace kel::bench
