// The decay and energy-storage computations: geometry, levels against analytic responses, the guards
// against bad input, and the link that serves them.

#include "SyntheticResponses.h"
#include "support/EngineState.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/Rounding.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/AnalysisState.h"
#include "views3d/Csd.h"
#include "views3d/EnergyStorage.h"
#include "views3d/WaterfallCompute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace kel {
namespace {

// Everything but the rate keeps its default, so the expected numbers below rest on those defaults.
// The rate is held by a shared pointer to const, so copies of the settings can share it.
WaterfallSettings SettingsAt(int rate) {
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(rate));
    return s;
}

// A unit impulse at the peak position SampleRate/1000 of a BlockLength response.
DataArray Dirac(const RateConfig& rc, std::size_t length = 0) {
    // A length of 0 stands for the full BlockLength. A length passed in must exceed the peak
    // index, 48 at 48 kHz and 96 at 96 kHz, or the write below runs past the end.
    DataArray ir(length ? length : static_cast<std::size_t>(rc.BlockLength), 0.0);
    ir[static_cast<std::size_t>(std::lround(rc.SampleRate / 1000.0))] = 1.0;
    return ir;
}

using test::Resonance;

// Distance is measured in hertz, not octaves, and a tie keeps the lower index. An empty axis gives
// 0, which callers would then use as an index, so the axis must hold at least one point.
std::size_t Nearest(const DataArray& axis, double f) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < axis.size(); ++i)
        if (std::fabs(axis[i] - f) < std::fabs(axis[best] - f)) best = i;
    return best;
}

// --- cumulative spectral decay -----------------------------------------------------------------------

TEST(Csd, DefaultGeometryAt48kHz) {
    const WaterfallSettings s = SettingsAt(48000);
    const CsdGeometry g = CsdGeometryFor(s, s.Rate->BlockLength);
    // At 48 kHz the peak at 1 ms is sample 48, and the 4 ms right window adds 192 samples to give
    // End = 240. Start lies 5 samples before the peak, so slice 0 still contains the whole
    // impulse.
    EXPECT_EQ(g.Offset, 48);
    EXPECT_EQ(g.End, 240);
    EXPECT_EQ(g.Start, 43);
    EXPECT_EQ(g.Last, 326);
    EXPECT_EQ(g.Span, 240);
    EXPECT_NEAR(g.Step, 240.0 / 39.0, 1e-12);

    const WaterfallResultPtr r = computeCsd(Dirac(*s.Rate), s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->SliceCount, 39);
    ASSERT_EQ(r->SliceTimes.size(), 39u);
    ASSERT_EQ(r->CSDSlices.size(), 39u);
    // Slice times come from the unrounded step. Slice 1 is at 240/39 = 6.15 samples, or 0.1282 ms;
    // rounding to 6 samples would give 0.125 ms and fail this tolerance.
    for (int k = 0; k < 39; ++k) EXPECT_NEAR(r->SliceTimes[k], k / 39.0 * s.TimeSpan, 1e-15) << k;
    EXPECT_EQ(r->FreqCount, static_cast<int>(r->Freqs.size()));
    EXPECT_NEAR(r->Freqs.back(), 40000.0 / std::pow(2.0, 1.0 / 96), 1e-6) << "anchored at the top";
    EXPECT_LT(r->Freqs.front(), 12.1);
    for (const DataArray& slice : r->CSDSlices) EXPECT_EQ(slice.size(), r->Freqs.size());
}

TEST(Csd, ShortAndLongTimeSpans) {
    WaterfallSettings s = SettingsAt(48000);
    // Dividing 24 samples by 39 would give steps below one sample and so repeated slices; the
    // count drops to 24 instead.
    s.TimeSpan = 0.0005; // 24 samples: one slice per sample
    WaterfallResultPtr r = computeCsd(Dirac(*s.Rate), s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->SliceCount, 24);
    for (int k = 0; k < 24; ++k) EXPECT_NEAR(r->SliceTimes[k], k / 48000.0, 1e-15);

    // Longer than the window: slices only up to the window's end, the step still a 39th of the span.
    s.TimeSpan = 0.05;
    r = computeCsd(Dirac(*s.Rate), s);
    ASSERT_TRUE(r);
    // The step is 2400/39 = 61.5 samples. Slices 0 to 3 start at 0, 61.5, 123.1 and 184.6, before
    // the window's end at 240; the next would start at 246.2, so ceil(3.9) = 4 remain.
    const double step = 48000 * 0.05 / 39;
    EXPECT_EQ(r->SliceCount, static_cast<int>(std::ceil(240 / step)));
    EXPECT_NEAR(r->SliceTimes[1], step / 48000, 1e-15);
}

class CsdAtRate : public ::testing::TestWithParam<int> {};

// An impulse has the same magnitude at all frequencies, so any tilt or ripple in slice 0 comes
// from the windowing, the smoothing or the level reference.
TEST_P(CsdAtRate, DiracGivesAFlatFirstSliceAndFiniteLevels) {
    const WaterfallSettings s = SettingsAt(GetParam());
    const WaterfallResultPtr r = computeCsd(Dirac(*s.Rate), s);
    ASSERT_TRUE(r);
    const DataArray& first = r->CSDSlices[0];
    const double nyquist = GetParam() / 2.0;
    int resolved = 0;
    for (std::size_t j = 0; j < first.size(); ++j) {
        // The sentinel marks a point without a level and must not be compared as if it were a
        // decibel value.
        if (first[j] == kUnresolvedDB) continue;
        ++resolved;
        EXPECT_NEAR(first[j], 0.0, 0.05) << r->Freqs[j];
    }
    // Without this count the loop above would also pass if the computation resolved nothing.
    EXPECT_GT(resolved, 250);
    EXPECT_NEAR(r->LevelOffset, 0.0, 0.05);
    // Below three periods of the segment and above the Nyquist frequency nothing is resolved.
    const int n = 326 * GetParam() / 48000 - (GetParam() == 48000 ? 43 : 86) + 1;
    EXPECT_EQ(first[Nearest(r->Freqs, 12.0)], kUnresolvedDB);
    EXPECT_NE(first[Nearest(r->Freqs, 3.0 * GetParam() / n * 1.1)], kUnresolvedDB);
    for (std::size_t j = 0; j < first.size(); ++j) {
        // The 1.12 margin leaves points just above the Nyquist frequency unchecked: at 48 kHz the
        // assertion starts at 26880 Hz rather than 24000 Hz.
        if (r->Freqs[j] > nyquist * 1.12) {
            EXPECT_EQ(first[j], kUnresolvedDB) << r->Freqs[j];
        }
    }
    // The axis ends near 39.7 kHz, below the 48 kHz Nyquist frequency of this rate, so even its
    // last point must carry a level.
    if (GetParam() == 96000) {
        EXPECT_NE(first.back(), kUnresolvedDB);
    }
}

TEST_P(CsdAtRate, NoiseGivesNoNaNOrInfAtAnySetting) {
    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    WaterfallSettings s = SettingsAt(GetParam());
    DataArray ir(static_cast<std::size_t>(s.Rate->BlockLength));
    for (double& v : ir) v = noise(gen);
    for (const double smoothing : {1.0 / 96, 1.0 / 6, 1.0 / 3})
        for (const bool eq : {false, true}) {
            s.CSDSmoothing = smoothing;
            s.EQFlat = eq;
            const WaterfallResultPtr r = computeCsd(ir, s);
            ASSERT_TRUE(r);
            ASSERT_TRUE(std::isfinite(r->LevelOffset));
            for (const DataArray& slice : r->CSDSlices)
                for (const double v : slice) {
                    ASSERT_TRUE(std::isfinite(v));
                    // kUnresolvedDB is also the floor of the scale: a real level may not fall
                    // below it, or the sentinel could no longer be told apart by drawing order or
                    // comparison.
                    ASSERT_GE(v, kUnresolvedDB);
                    ASSERT_LT(v, 200.0); // never the +1e5 dB of a smoothed empty band
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, CsdAtRate, ::testing::Values(48000, 96000));

TEST(Csd, ResonanceDecaysAtItsAnalyticRate) {
    const WaterfallSettings s = SettingsAt(48000);
    const double f0 = 5000.0, tau = 0.0005;
    const WaterfallResultPtr r = computeCsd(Resonance(*s.Rate, f0, tau), s);
    ASSERT_TRUE(r);
    const std::size_t j = Nearest(r->Freqs, f0);
    // Slice 0 peaks at the resonance, within one axis step.
    const DataArray& first = r->CSDSlices[0];
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(first.begin(), first.end()) - first.begin());
    // The indices are made signed before subtracting; as unsigned values, a peak one step below j
    // would wrap to a huge difference.
    EXPECT_LE(std::abs(static_cast<long>(peak) - static_cast<long>(j)), 1);
    // The energy left after t falls as exp(-2t/tau): 8.686·t/tau dB.
    const CsdGeometry g = CsdGeometryFor(s, s.Rate->BlockLength);
    // Slice 1 is the reference because slice 0 starts at sample 43, before the peak at 48, and so
    // has not begun to decay. Slice 1 starts at round(6.15 + 43) = 49, inside the decay.
    const double l1 = r->CSDSlices[1][j];
    const int s1 = static_cast<int>(std::lround(g.Step + g.Start));
    int checked = 0;
    for (int k = 2; k < r->SliceCount; ++k) {
        const double drop = l1 - r->CSDSlices[k][j];
        // The comparison stops after 20 dB, where what is left of the resonance is small and other
        // contributions could bend the straight line.
        if (drop > 20.0) break;
        // The expected drop uses the whole sample at which the slice starts, not its nominal time.
        // For k = 2, 12.31 + 43 rounds to 55, 6 samples after slice 1, which gives 8.686 *
        // 0.000125 / 0.0005 = 2.17 dB.
        const int sk = static_cast<int>(RoundHalfEven(k * g.Step + g.Start));
        const double expected = 20.0 / std::log(10.0) * (sk - s1) / 48000.0 / tau;
        EXPECT_NEAR(drop, expected, 0.5) << k;
        ++checked;
    }
    // By the formula, slice 9 has dropped 17.7 dB and slice 10 has dropped 20.3 dB, so about eight
    // slices are compared; five leaves some slack.
    EXPECT_GE(checked, 5);
}

// With EQFlat each frequency is referred to its own highest level across the slices, so a
// resonance no longer stands out and no common offset remains.
TEST(Csd, EQFlatPeaksEveryFrequencyAtZero) {
    WaterfallSettings s = SettingsAt(48000);
    s.EQFlat = true;
    const WaterfallResultPtr r = computeCsd(Resonance(*s.Rate, 3000.0, 0.001), s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->LevelOffset, 0.0);
    int checked = 0;
    for (std::size_t j = 0; j < r->Freqs.size(); ++j) {
        // Starting from the sentinel lets a frequency that is unresolved in all slices be
        // recognised and skipped after the loop.
        double top = kUnresolvedDB;
        for (const DataArray& slice : r->CSDSlices)
            if (slice[j] != kUnresolvedDB) top = std::max(top, slice[j]);
        if (top == kUnresolvedDB) continue;
        EXPECT_NEAR(top, 0.0, 1e-9) << r->Freqs[j];
        ++checked;
    }
    EXPECT_GT(checked, 250);
}

TEST(Csd, RefusesWhatItCannotCompute) {
    const WaterfallSettings s = SettingsAt(48000);
    DataArray ir = Dirac(*s.Rate);
    EXPECT_FALSE(computeCsd(DataArray(ir.begin(), ir.end() - 1), s)) << "wrong length";
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        DataArray b = ir;
        // Sample 1000 lies well past the segment's last sample, 326, so this shows that the whole
        // response is checked for finite values and not just the part that is transformed.
        b[1000] = bad;
        EXPECT_FALSE(computeCsd(b, s));
    }
    WaterfallSettings noRate = s;
    noRate.Rate = nullptr;
    EXPECT_FALSE(computeCsd(ir, noRate));
    // A span of zero would make the step between slices zero, so it is refused with an empty
    // pointer like the other bad inputs.
    WaterfallSettings zeroSpan = s;
    zeroSpan.TimeSpan = 0.0;
    EXPECT_FALSE(computeCsd(ir, zeroSpan));
}

TEST(Csd, AVeryLongWindowStaysInsideTheResponse) {
    WaterfallSettings s = SettingsAt(48000);
    s.WindowRight = 1000.0; // the segment end would lie past the response
    const CsdGeometry g = CsdGeometryFor(s, s.Rate->BlockLength);
    // A right window of 1000 ms is 48000 samples, more than the block holds. The end is clipped to
    // the last valid index instead of the request being refused.
    EXPECT_EQ(g.Last, s.Rate->BlockLength - 1);
    const WaterfallResultPtr r = computeCsd(Dirac(*s.Rate), s);
    ASSERT_TRUE(r);
    EXPECT_GT(r->SliceCount, 0);
}

// --- toneburst energy storage --------------------------------------------------------------------

TEST(EnergyStorage, TransformLength) {
    const RateConfig r48 = MakeRateConfig(48000), r96 = MakeRateConfig(96000);
    // These values fit the smallest power of two not below twice the length, with a floor of 256
    // at 48 kHz and 512 at 96 kHz: 1000 doubles to 2000 and gives 2048, while 10 meets the floor.
    // 60000 would need 131072 and is halved to 65536.
    EXPECT_EQ(EnergyStorageLength(1000, r48), 2048);
    EXPECT_EQ(EnergyStorageLength(240, r48), 512);
    EXPECT_EQ(EnergyStorageLength(10, r48), 256);
    EXPECT_EQ(EnergyStorageLength(10, r96), 512);
    EXPECT_EQ(EnergyStorageLength(24096, r96), 65536);
    EXPECT_EQ(EnergyStorageLength(60000, r96), 65536) << "halved down to BlockLength";
}

// The factor as written, with its divisions (valid away from F, F1 and F2).
double LiteralFactor(double fi, double F, int n) {
    // F1 and F2 lie one n-th of F to either side of F, for example 500 and 1500 Hz for two cycles
    // at 1000 Hz. The sine in A is zero there and at F, so each division becomes 0/0.
    const double F1 = (1.0 - 1.0 / n) * F, F2 = (1.0 + 1.0 / n) * F;
    const double A = std::sin(std::numbers::pi * n * fi / F) * F / (n * std::numbers::pi);
    return A / (fi - F) - 0.5 * A * (1.0 / (fi - F1) + 1.0 / (fi - F2));
}

TEST(EnergyStorage, BurstFactorMatchesTheFormulaAndItsLimits) {
    for (const int n : {1, 2, 5, 8})
        for (const double F : {250.0, 1000.0, 7777.0}) {
            // The start and the step keep the sweep off the three zeros. The closest approach is
            // 1.2002 F against F2 = 1.2 F for five cycles, still far enough for the literal
            // divisions to hold 1e-9.
            for (double fi = 0.013 * F; fi < 1.6 * F; fi += 0.0371 * F)
                EXPECT_NEAR(ToneburstFactor(fi, F, n), LiteralFactor(fi, F, n), 1e-9) << n << " " << fi;
            // At F the first term tends to cos(n * pi), which is +1 for even and -1 for odd n,
            // while the two side terms vanish because A is zero there.
            const double sign = n % 2 == 0 ? 1.0 : -1.0;
            EXPECT_NEAR(ToneburstFactor(F, F, n), sign, 1e-15);
            EXPECT_NEAR(ToneburstFactor(F * (1 + 1e-9), F, n), sign, 1e-6) << "continuous at F";
            // For a single cycle F1 falls on 0 Hz, so the lower limit is checked for longer bursts
            // only.
            if (n > 1) {
                EXPECT_NEAR(ToneburstFactor((1.0 - 1.0 / n) * F, F, n), 0.5 * sign, 1e-12);
            }
            // At a side zero only its own term survives and tends to -0.5 * cos(pi * (n + 1)). For
            // n = 5 that is -0.5, half the value at F and with the same sign.
            EXPECT_NEAR(ToneburstFactor((1.0 + 1.0 / n) * F, F, n), 0.5 * sign, 1e-12);
        }
}

TEST(EnergyStorage, BurstResponseKeepsOnlyTheBurstBand) {
    // A spectrum of ones turns the result into the factor itself, because the response is
    // multiplied in place.
    DataArray re(512, 1.0), im(512, 1.0);
    EXPECT_FALSE(ToneburstResponse(re, im, 1000.0, 0, 48000.0)) << "no cycle: refused";
    // A refused call must leave the caller's spectrum untouched.
    EXPECT_EQ(re[10], 1.0);
    ASSERT_TRUE(ToneburstResponse(re, im, 1000.0, 5, 48000.0));
    EXPECT_EQ(re[0], 0.0);
    const double df = 48000.0 / 512;
    // Bins are 93.75 Hz apart, so 1560 Hz rounds to bin 17 and bin 18 is the last one kept. The
    // zeros from 19 to 511 include the upper half, which holds the negative frequencies, so the
    // result is one-sided.
    const int hi = static_cast<int>(std::lround(1560.0 / df)) + 1;
    EXPECT_NE(re[hi], 0.0);
    for (int i = hi + 1; i < 512; ++i) ASSERT_EQ(re[i], 0.0) << i;
    // The factor is taken at the bin's own frequency: 1000 Hz rounds to bin 11, which is 1031.25
    // Hz.
    EXPECT_NEAR(re[static_cast<int>(std::lround(1000.0 / df))],
                ToneburstFactor(std::lround(1000.0 / df) * df, 1000.0, 5), 1e-12);
}

TEST(EnergyStorage, CycleSamplingAndSkipping) {
    WaterfallSettings s = SettingsAt(48000);
    s.FreqMin = 20.0;
    s.FreqMax = 19000.0;
    const DataArray ir = Dirac(*s.Rate, 1000);
    WaterfallResultPtr r = computeEnergyStorage(ir, s);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ESSlices.size(), r->ESFreqs.size());
    EXPECT_EQ(r->ComputedBurstCycles, 5);
    for (std::size_t i = 0; i < r->ESFreqs.size(); ++i) {
        const double f = r->ESFreqs[i];
        const auto& c = r->ESSlices[i];
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c[0].Cycles, 0.0);
        for (std::size_t t = 1; t < c.size(); ++t) ASSERT_GT(c[t].Cycles, c[t - 1].Cycles);
        // The nominal step is 15/75 = 0.2 cycle. Above 0.2 of the sample rate, 9600 Hz here, that
        // is less than one sample, so neighbouring steps can land on the same sample and one of
        // them is dropped.
        if (f > 0.2 * 48000) {
            EXPECT_LT(c.size(), 76u) << "repeated samples skipped at " << f;
            for (std::size_t t = 1; t < c.size(); ++t) {
                // Points that remain are at least one sample apart, and a sample is f/48000
                // cycles, for example 0.25 at 12 kHz. The small allowance covers rounding in the
                // subtraction.
                EXPECT_GE(c[t].Cycles - c[t - 1].Cycles, f / 48000 - 1e-12);
            }
        }
    }
    // At 1000 Hz a step is 9.6 samples: no pair skipped, and the limit 15 is reached exactly.
    const std::size_t k = Nearest(r->ESFreqs, 1000.0);
    ASSERT_NEAR(r->ESFreqs[k], 1000.0, 30.0);
    EXPECT_EQ(r->ESSlices[k].size(), 76u);

    // A limit of zero cycles is valid input and leaves just the starting point of each curve.
    s.Cycles = 0.0;
    r = computeEnergyStorage(ir, s);
    ASSERT_TRUE(r);
    for (const auto& c : r->ESSlices) {
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].Cycles, 0.0);
    }
}

TEST(EnergyStorage, DiracFollowsTheHannBurstEnvelope) {
    const WaterfallSettings s = SettingsAt(48000);
    DataArray ir = Dirac(*s.Rate, 240); // the default cut: 1 ms + 4 ms
    const WaterfallResultPtr r = computeEnergyStorage(ir, s);
    ASSERT_TRUE(r);
    const int n = s.BurstCycles;
    int checked = 0;
    for (std::size_t i = 0; i < r->ESFreqs.size(); ++i) {
        const double f = r->ESFreqs[i];
        if (f < 2000.0 || f > 9000.0) continue; // bursts short against the transform, cycles not skipped
        const auto& c = r->ESSlices[i];
        // The burst's envelope is highest at cycle 0 for an impulse, so the first point serves as
        // the reference and the overall level drops out.
        const double peak = c[0].DB;
        for (const CyclePoint& p : c) {
            if (p.Cycles >= n / 2.0) break;
            // This is the Hann shape, 1 at the centre and 0 at n/2 cycles. With five cycles, 1.25
            // cycles gives 0.5, or -6.02 dB, and the envelope ends at 2.5, which is why the loop
            // stops there.
            const double ideal = AmplitudeToDB((std::cos(2.0 * std::numbers::pi * p.Cycles / n) + 1.0) / 2.0);
            if (ideal < -20.0) break;
            EXPECT_NEAR(p.DB - peak, ideal, 0.5) << f << " Hz, " << p.Cycles << " cycles";
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(EnergyStorage, EQFlatPeaksAtZeroOrAtInverseF) {
    WaterfallSettings s = SettingsAt(48000);
    s.EQFlat = true;
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 0.1);
    DataArray ir = Dirac(*s.Rate, 240);
    // Noise on top of the impulse means the highest point need not be the first of a curve, so the
    // normalisation has to find the real maximum.
    for (double& v : ir) v += noise(gen);
    for (const bool inverse : {false, true}) {
        s.ESInverseF = inverse;
        const WaterfallResultPtr r = computeEnergyStorage(ir, s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->LevelOffset, 0.0);
        for (std::size_t i = 0; i < r->ESFreqs.size(); ++i) {
            double top = -1e9;
            for (const CyclePoint& p : r->ESSlices[i]) top = std::max(top, p.DB);
            // With ESInverseF the peaks fall by 10 dB per decade from 0 dB at 200 Hz, so a curve
            // at 2000 Hz peaks at -10 dB.
            const double expected = inverse ? -10.0 * std::log10(r->ESFreqs[i] / 200.0) : 0.0;
            EXPECT_NEAR(top, expected, 1e-9) << r->ESFreqs[i];
        }
    }
}

TEST(EnergyStorage, RefusesWhatItCannotCompute) {
    WaterfallSettings s = SettingsAt(48000);
    const DataArray ir = Dirac(*s.Rate, 240);
    s.BurstCycles = 0;
    EXPECT_FALSE(computeEnergyStorage(ir, s)) << "a burst needs a cycle";
    s.BurstCycles = -3;
    EXPECT_FALSE(computeEnergyStorage(ir, s));
    // The burst is made valid again so that the refusals below can come only from their own bad
    // input.
    s.BurstCycles = 5;
    DataArray nan = ir;
    nan[100] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(computeEnergyStorage(nan, s));
    // Three samples end long before the peak position at sample 48.
    EXPECT_FALSE(computeEnergyStorage(DataArray(3, 0.0), s));
    EXPECT_FALSE(computeEnergyStorage(DataArray(40000, 0.0), s)) << "longer than BlockLength";
    s.FreqMin = 20000.0; // above FreqMax
    EXPECT_FALSE(computeEnergyStorage(ir, s));
}

TEST(WaterfallComputations, LeaveTheLiveViewsGridAlone) {
    // The grid is state shared with the live views. The computations run with their own smoothing
    // and frequency range and must keep these to themselves.
    const GridSnapshot before = CurrentGrid();
    WaterfallSettings s = SettingsAt(48000);
    s.CSDSmoothing = 1.0 / 3;
    ASSERT_TRUE(computeCsd(Dirac(*s.Rate), s));
    ASSERT_TRUE(computeEnergyStorage(Dirac(*s.Rate, 240), s));
    EXPECT_EQ(CurrentGrid(), before) << "no smoother, axis or band edge of the live views changed";
}

// --- the link ------------------------------------------------------------------------------------------

TEST(WaterfallLink, OneComputationServesEveryTypeAndTheWindowsFirstComputation) {
    InstallWaterfallComputation();
    ASSERT_EQ(Analysis().WaterfallCompute.load(), &ComputeWaterfallResult);
    const WaterfallSettings s = SettingsAt(48000);
    const DataArray trace = Dirac(*s.Rate);

    const WaterfallResultPtr csd = ComputeWaterfallResult(MakeWaterfallRequest(kWaterfallCsd, trace, s));
    ASSERT_TRUE(csd);
    EXPECT_EQ(csd->Type, kWaterfallCsd);
    const WaterfallRequest es = MakeWaterfallRequest(kWaterfallEnergyStorage, trace, s);
    // The request for energy storage carries only the response up to the window's end, 48 + 192 =
    // 240 samples, whereas the decay needs the full block and refuses any other length.
    EXPECT_EQ(es.IR.size(), 240u);
    const WaterfallResultPtr esr = ComputeWaterfallResult(es);
    ASSERT_TRUE(esr);
    EXPECT_EQ(esr->Type, kWaterfallEnergyStorage);
    EXPECT_FALSE(ComputeWaterfallResult(MakeWaterfallRequest(kWaterfallWavelet, trace, s, 4096)));

    FrequencyResponseResult fr;
    fr.TimeTrace = trace;
    fr.Rate = s.Rate;
    WaterfallSettings noRate = s;
    // computeCsd refuses settings without a rate, so a picture here proves that ComputeFromResult
    // takes the rate from the response.
    noRate.Rate = nullptr;
    const WaterfallResultPtr first = ComputeFromResult(kWaterfallCsd, fr, noRate);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CSDSlices, csd->CSDSlices);
    // The link is global state and is taken down again so that later tests do not find it
    // installed.
    RemoveWaterfallComputation();
    EXPECT_EQ(Analysis().WaterfallCompute.load(), nullptr);
}

// The picture the window makes itself when it opens is the one a pass makes of the same response: it
// takes the response's own window, whatever the settings hold before a pass filled it in.
TEST(WaterfallLink, TheWindowsFirstPictureTakesTheResponsesOwnWindow) {
    const WaterfallSettings s = SettingsAt(48000);
    DataArray trace = Dirac(*s.Rate);
    const std::size_t peak = 48;
    // The tail decays over 200 samples, about 4.2 ms, and is still at 6 % after 12 ms. Each of the
    // three window ends therefore cuts a different amount of signal, which a bare impulse would
    // not show.
    for (std::size_t i = peak + 1; i < peak + 2000; ++i) {
        const double t = static_cast<double>(i - peak);
        trace[i] = std::exp(-t / 200.0) * std::sin(0.3 * t);
    }
    FrequencyResponseResult fr;
    fr.TimeTrace = trace;
    fr.Rate = s.Rate;
    std::vector<int> counts;
    for (const int type : {kWaterfallCsd, kWaterfallEnergyStorage})
        for (const double right : {1.0, 4.0, 12.0}) {
            SCOPED_TRACE(std::to_string(type) + " / " + std::to_string(right) + " ms");
            fr.Window.WindowRight = right;
            WaterfallSettings passes = s;
            passes.WindowRight = right;
            // This call gets the settings with their default right window, while the served
            // request gets the changed copy. They agree only if the response's own window takes
            // precedence.
            const WaterfallResultPtr first = ComputeFromResult(type, fr, s);
            const WaterfallResultPtr served =
                ComputeWaterfallResult(MakeWaterfallRequest(type, trace, passes));
            ASSERT_TRUE(first);
            ASSERT_TRUE(served);
            EXPECT_EQ(first->CSDSlices, served->CSDSlices);
            EXPECT_EQ(first->SliceTimes, served->SliceTimes);
            EXPECT_EQ(first->ESSlices.size(), served->ESSlices.size());
            // A size mismatch above does not stop the test, so the loop is bounded by the shorter
            // of the two.
            for (std::size_t i = 0; i < std::min(first->ESSlices.size(), served->ESSlices.size()); ++i) {
                ASSERT_EQ(first->ESSlices[i].size(), served->ESSlices[i].size()) << i;
                for (std::size_t j = 0; j < first->ESSlices[i].size(); ++j)
                    EXPECT_EQ(first->ESSlices[i][j].DB, served->ESSlices[i][j].DB) << i << "," << j;
            }
            if (type == kWaterfallCsd) counts.push_back(first->SliceCount);
        }
    // The window's end matters: a short one leaves only the first (rear) slices of the time span.
    ASSERT_EQ(counts.size(), 3u);
    // With 1 ms the window ends at sample 96, and ceil(96 / 6.15) = 16 slices fit; with 4 ms it
    // ends at 240 and all 39 fit. The 12 ms count is not compared, because the number of slices is
    // already at its limit.
    EXPECT_LT(counts[0], counts[1]);
}

} // namespace
} // namespace kel
