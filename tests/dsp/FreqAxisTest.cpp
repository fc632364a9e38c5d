#include "dsp/FreqAxis.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace kel {
namespace {

const double kThirdOctaveEdge = std::pow(2.0, 0.5609 / 2); // band edges of 1/3-octave smoothing

AxisMapContext Context(const DataArray& grid, double rate, double edgeRatio, bool tones = false) {
    AxisMapContext c;
    c.Grid = std::make_shared<const DataArray>(grid);
    c.SampleRateF = rate;
    c.BandEdgeRatio = edgeRatio;
    c.ShowsTones = tones;
    return c;
}

DataArray Grid(double fHigh, double fLow, double fraction) {
    EXPECT_TRUE(MakeOctaveBands(fHigh, fLow, fraction));
    return *CurrentGrid()->OctaveFreqs;
}

// The reference: every band summed on its own in long double.
struct DirectBand {
    double mean;
    std::int64_t count;
};
DirectBand DirectBandMean(const DataArray& s, double f, double w, double ratio, bool plusOne) {
    std::int64_t lo = static_cast<std::int64_t>(std::trunc(f * (1.0 / ratio) / w)) + (plusOne ? 1 : 0);
    std::int64_t hi = static_cast<std::int64_t>(std::trunc(f * ratio / w));
    lo = std::max<std::int64_t>(lo, 1);
    hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(s.size()) - 1);
    if (hi < lo) return {0.0, 0};
    long double sum = 0;
    for (std::int64_t i = lo; i <= hi; ++i) sum += s[i];
    return {static_cast<double>(sum / (hi - lo + 1)), hi - lo + 1};
}

TEST(FreqAxis, LogAxisEndsExactlyAndRejectsBadLimits) {
    DataArray axis;
    ASSERT_TRUE(MakeLogAxis(2, axis, 20, 20000));
    EXPECT_EQ(axis, DataArray({20, 20000}));
    ASSERT_TRUE(MakeLogAxis(4, axis, 10, 10000));
    EXPECT_DOUBLE_EQ(axis[1], 100);
    EXPECT_DOUBLE_EQ(axis[2], 1000);
    EXPECT_EQ(axis[3], 10000);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        int n;
        double lo, hi;
    };
    for (const Bad& b :
         {Bad{0, 20, 20000}, Bad{1, 20, 20000}, Bad{-5, 20, 20000}, Bad{10, 0, 20000}, Bad{10, -20, 20000},
          Bad{10, 20000, 20}, Bad{10, 20, 20}, Bad{10, nan, 20000}, Bad{10, 20, INFINITY}}) {
        DataArray kept{1, 2, 3};
        EXPECT_FALSE(MakeLogAxis(b.n, kept, b.lo, b.hi)) << b.n << " " << b.lo << " " << b.hi;
        EXPECT_EQ(kept, DataArray({1, 2, 3}));
    }
}

TEST(FreqAxis, OctaveGridIsAnchoredHalfAStepBelowTheTop) {
    const DataArray g = Grid(20000, 20, 1.0 / 3);
    const double root = std::pow(2.0, 1.0 / 6);
    EXPECT_DOUBLE_EQ(g.back(), 20000 / root);
    EXPECT_LE(g.front(), 20 / root);
    EXPECT_GT(g[1], 20 / root);
    for (size_t i = 1; i < g.size(); ++i) EXPECT_NEAR(g[i] / g[i - 1], std::pow(2.0, 1.0 / 3), 1e-12);
    EXPECT_EQ(CurrentGrid()->GridOctaveFraction, 1.0 / 3);
    EXPECT_DOUBLE_EQ(CurrentGrid()->GridStepRatio, std::pow(2.0, 1.0 / 3));

    // Fraction 0 builds 1/24 octave but keeps the spacing last given.
    const DataArray fine = Grid(20000, 20, 0);
    EXPECT_NEAR(fine[1] / fine[0], std::pow(2.0, 1.0 / 24), 1e-12);
    EXPECT_EQ(CurrentGrid()->GridOctaveFraction, 1.0 / 3);
}

TEST(FreqAxis, BadGridLimitsLeaveEverythingUnchanged) {
    Grid(20000, 20, 1.0 / 12);
    const SharedArray before = CurrentGrid()->OctaveFreqs;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        double hi, lo, fraction;
    };
    // FLow = 0 used to loop forever (the grid stuck at a subnormal); a tiny fraction grew without bound.
    for (const Bad& b :
         {Bad{20000, 0, 1.0 / 3}, Bad{20000, -1, 1.0 / 3}, Bad{20, 20000, 1.0 / 3}, Bad{nan, 20, 1.0 / 3},
          Bad{20000, 20, nan}, Bad{INFINITY, 20, 1.0 / 3}, Bad{20000, 20, 1e-12}, Bad{20000, 20, 1e-300}}) {
        EXPECT_FALSE(MakeOctaveBands(b.hi, b.lo, b.fraction)) << b.hi << " " << b.lo << " " << b.fraction;
        DataArray axis{7};
        EXPECT_FALSE(
            MakeFreqAxis(axis, b.hi, b.lo, b.fraction == 1.0 / 3 ? 0.5 : b.fraction, *CurrentRate()));
        EXPECT_EQ(axis, DataArray({7}));
    }
    EXPECT_EQ(CurrentGrid()->OctaveFreqs, before);
    EXPECT_EQ(CurrentGrid()->GridOctaveFraction, 1.0 / 12);
}

TEST(FreqAxis, LinearLiveAxisFollowsTheRate) {
    DataArray axis;
    PublishSampleRate(96000);
    EXPECT_TRUE(MakeFreqAxis(axis, 0, 0, 0, *CurrentRate()));
    EXPECT_EQ(axis.size(), 27309u);
    EXPECT_EQ(CurrentRate()->LiveMaxIndex, 27308);
    EXPECT_EQ(axis[1], 1.46484375);
    EXPECT_EQ(axis.back(), 27308 * 1.46484375);
    PublishSampleRate(48000);
    EXPECT_TRUE(MakeFreqAxis(axis, 0, 0, -1, *CurrentRate()));
    EXPECT_EQ(axis.size(), 13655u);
    EXPECT_EQ(CurrentRate()->LiveMaxIndex, 13654);

    const DataArray g = Grid(20000, 20, 1.0 / 3);
    EXPECT_TRUE(MakeFreqAxis(axis, 10000, 100, 1.0 / 6, *CurrentRate()));
    EXPECT_DOUBLE_EQ(axis.back(), 10000 / std::pow(2.0, 1.0 / 12));
    EXPECT_EQ(CurrentGrid()->GridOctaveFraction, 1.0 / 6);
    EXPECT_EQ(*CurrentGrid()->OctaveFreqs, g); // the display grid is not touched
}

// A power spectrum falling 160 dB from its low-frequency peak, with ripple: the band means must equal
// a direct sum over each band (a running sum that subtracts departing bins loses the small top bands).
TEST(FreqAxis, BandMeansEqualDirectSumsOver160dB) {
    const size_t len = 16385;
    DataArray s(len);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ripple(0.5, 2.0);
    for (size_t i = 0; i < len; ++i)
        s[i] = std::pow(10.0, -16.0 * std::sqrt(i / double(len - 1))) * ripple(rng);

    const double rate = 48000, w = rate / 32768;
    const DataArray grid = Grid(20000, 2, 1.0 / 24);
    const AxisMapContext ctx = Context(grid, rate, kThirdOctaveEdge);
    for (bool wf : {false, true}) {
        DataArray out(grid.size() + 3, 42.0);
        if (wf)
            SpectrumToAxisWF(s, out, grid, ctx);
        else
            SpectrumToDisplayAxisRaw(s, out, ctx);
        EXPECT_EQ(out[grid.size()], 42.0); // elements past the axis are not written

        size_t first = grid.size();
        for (size_t j = 0; j < grid.size(); ++j)
            if (DirectBandMean(s, grid[j], w, kThirdOctaveEdge, wf).count >= 5) {
                first = j;
                break;
            }
        ASSERT_LT(first, grid.size());
        ASSERT_GT(first, 1u);
        for (size_t j = first - 1; j < grid.size(); ++j) {
            const DirectBand ref = DirectBandMean(s, grid[j], w, kThirdOctaveEdge, wf);
            ASSERT_GT(ref.count, 0);
            EXPECT_NEAR(out[j] / ref.mean, 1.0, 1e-13) << "point " << j << " at " << grid[j] << " Hz";
        }
        // Below the first band of five bins the values come from the spline through the low bins.
        DataArray binF(0), binV(0);
        for (size_t i = 0; i * w < grid[first]; ++i) {
            binF.push_back(i * w);
            binV.push_back(s[i]);
        }
        binF.pop_back();
        binV.pop_back();
        DataArray lowAxis(grid.begin(), grid.begin() + (first - 1)), spl;
        SplineOnLogAxis(binF, binV, lowAxis, spl);
        for (size_t j = 0; j + 1 < first; ++j) EXPECT_EQ(out[j], spl[j]);
    }
}

TEST(FreqAxis, LowPointsComeFromTheSplineNotFromBandMeans) {
    // Spectrum value = bin frequency: the spline reproduces f between bins, while a band mean of one or
    // two bins is off by up to half a bin.
    const size_t len = 8193;
    const double rate = 48000, w = rate / 16384;
    DataArray s(len);
    for (size_t i = 0; i < len; ++i) s[i] = i * w;
    DataArray axis;
    ASSERT_TRUE(MakeLogAxis(60, axis, 2.3 * w, 200 * w));
    DataArray out(axis.size());
    SpectrumToAxisWF(s, out, axis, Context({}, rate, kThirdOctaveEdge));
    int splined = 0;
    for (size_t j = 0; j < axis.size() && axis[j] < 9 * w; ++j, ++splined)
        EXPECT_NEAR(out[j] / axis[j], 1.0, 0.01) << axis[j] / w << " bins";
    EXPECT_GT(splined, 10);
}

TEST(FreqAxis, EmptyBandsTakeTheFilledPointAboveAndTheTopStaysEmpty) {
    // w = 1 Hz (rate 2 x 16), band edges +-1 %: 10.6 Hz holds no bin and takes 11 Hz's value; points past
    // the spectrum's last bin hold no bin and nothing above, so they keep the empty mark.
    const DataArray s{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const DataArray axis{10.6, 11.0, 13.0, 40.0, 50.0};
    DataArray out(axis.size());
    SpectrumToAxisWF(s, out, axis, Context({}, 32, 1.01));
    EXPECT_EQ(out, DataArray({11, 11, 13, EmptyAxisValue, EmptyAxisValue}));
}

TEST(FreqAxis, LargeNegativeBandSumsAreNotTakenForEmptyPoints) {
    // Unwrapped phase in degrees a few milliseconds of delay away from zero: the raw band sums lie far
    // below the empty mark, and each point must still show its own band mean.
    const size_t len = 16385;
    const double rate = 48000, w = rate / 32768;
    DataArray phase(len);
    for (size_t i = 0; i < len; ++i) phase[i] = -360.0 * 0.003 * i * w;
    const DataArray grid = Grid(20000, 100, 1.0 / 24);
    DataArray out(grid.size());
    SpectrumToDisplayAxisRaw(phase, out, Context(grid, rate, kThirdOctaveEdge));
    for (size_t j = 0; j < grid.size(); ++j) {
        const DirectBand ref = DirectBandMean(phase, grid[j], w, kThirdOctaveEdge, false);
        EXPECT_NEAR(out[j], ref.mean, 1e-9 * std::abs(ref.mean)) << grid[j] << " Hz";
    }
}

TEST(FreqAxis, DegenerateAxesAndSpectraAreSafe) {
    const DataArray s(1025, 2.0);
    const double rate = 48000;
    struct Case {
        const char* name;
        DataArray axis;
        DataArray spectrum;
    };
    const std::vector<Case> cases{
        {"first point already has five bins", {1000, 2000, 4000}, s},
        {"no band reaches five bins", {100, 101, 102}, s},
        {"axis above the spectrum", {30000, 40000}, s},
        {"empty spectrum", {100, 1000}, {}},
        {"one-bin spectrum", {100, 1000}, {5.0}},
        {"zero and negative frequencies", {-10, 0, 1000}, s},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 3; ++variant) {
            DataArray out(c.axis.size(), 0.0);
            const AxisMapContext ctx = Context(c.axis, rate, kThirdOctaveEdge);
            if (variant == 0) SpectrumToAxisWF(c.spectrum, out, c.axis, ctx);
            if (variant == 1) SpectrumToDisplayAxis(c.spectrum, out, ctx);
            if (variant == 2) SpectrumToDisplayAxisRaw(c.spectrum, out, ctx);
            for (double v : out)
                EXPECT_TRUE(v == EmptyAxisValue || v == 2.0) << c.name << " variant " << variant << " " << v;
        }
    }
    DataArray shortOut(2);
    EXPECT_THROW(SpectrumToAxisWF(s, shortOut, DataArray{100, 200, 300}, Context({}, rate, 1.2)),
                 std::out_of_range);
}

TEST(FreqAxis, TonesShowEqualLevelsWhereNoiseMeansDiffer) {
    const size_t len = 16385;
    const double rate = 48000, w = rate / 32768;
    DataArray s(len, 0.0);
    const size_t low = 68, high = 6827; // 99.6 Hz and 10 kHz
    s[low] = s[high] = 1.0;
    const DataArray grid = Grid(20000, 20, 1.0 / 24);
    auto peakNear = [&](const DataArray& axis, const DataArray& out, size_t bin) {
        double peak = 0;
        for (size_t j = 0; j < axis.size(); ++j)
            if (std::abs(std::log2(axis[j] / (bin * w))) < 0.5) peak = std::max(peak, out[j]);
        return peak;
    };
    DataArray tones(grid.size()), noise(grid.size());
    SpectrumToDisplayAxis(s, tones, Context(grid, rate, kThirdOctaveEdge, true));
    SpectrumToDisplayAxis(s, noise, Context(grid, rate, kThirdOctaveEdge, false));
    const double count = BandBinCount(s, Context(grid, rate, kThirdOctaveEdge));
    EXPECT_GT(count, 100);
    EXPECT_DOUBLE_EQ(peakNear(grid, tones, low), 1.0 / count);
    EXPECT_DOUBLE_EQ(peakNear(grid, tones, high), 1.0 / count);
    EXPECT_LT(peakNear(grid, noise, high), peakNear(grid, noise, low) / 50);

    // A grid that stops below 999.9 Hz has no reference band: the totals are left as they are.
    const DataArray lowGrid = Grid(900, 20, 1.0 / 24);
    DataArray totals(lowGrid.size());
    EXPECT_EQ(BandBinCount(s, Context(lowGrid, rate, kThirdOctaveEdge)), 0.0);
    SpectrumToDisplayAxis(s, totals, Context(lowGrid, rate, kThirdOctaveEdge, true));
    for (size_t j = 0; j < lowGrid.size(); ++j) EXPECT_TRUE(std::isfinite(totals[j]));
    EXPECT_EQ(peakNear(lowGrid, totals, low), 1.0);
}

} // namespace
} // namespace kel
