/*
 * Feeds hand-built impulse responses, mostly zeros with a few spikes, to the peak search and
 * checks the sample index it returns. FindImpulsePeak is tried with and without the peak mode and
 * the photo-sync handling, where a result of -1 means that no peak was accepted. The wrapped
 * maximum search and the mean square before an index are also tested directly, on arrays short
 * enough to check by hand. Indices are circular throughout, so several cases place a span or pulse
 * across the array end.
 */
#include "dsp/PeakSearch.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel {
namespace {

class PeakSearchTest : public ::testing::Test {
protected:
    // Largest magnitude, no photo-sync, 48000 Hz.
    static constexpr PeakSearchSettings kPlain{};
    // Indices must lie inside len, since nothing checks them; a repeated index keeps its last
    // value.
    static DataArray Spikes(int len, std::vector<std::pair<int, double>> spikes) {
        DataArray ir(len, 0.0);
        for (auto [i, v] : spikes) ir[i] = v;
        return ir;
    }
};

TEST_F(PeakSearchTest, SingleSpikeAndNoise) {
    EXPECT_EQ(FindImpulsePeak(Spikes(8192, {{1234, 1.0}}), false, false, kPlain), 1234);
    EXPECT_EQ(FindImpulsePeak(Spikes(8192, {{5, -0.7}}), false, false, kPlain),
              5); // level before wraps round
    EXPECT_EQ(FindImpulsePeak(DataArray(8192, 0.0), false, false, kPlain), -1);
    EXPECT_EQ(FindImpulsePeak(DataArray{}, false, false, kPlain), -1);

    const DataArray noise = test::Noise(32768, 5);
    EXPECT_EQ(FindImpulsePeak(noise, false, false, kPlain), -1);
    EXPECT_EQ(FindImpulsePeak(noise, true, false, kPlain), -1);
}

TEST_F(PeakSearchTest, PeakMustStand20dBAboveTheLevelBeforeIt) {
    // 4 ms (192 samples) starting 8 ms before the peak at a constant 0.1: exactly 20 dB is not enough.
    DataArray ir(8192, 0.0);
    // The span covers samples 3616 to 3807. Its mean square is 0.01, so a peak of 1.0 has exactly
    // 100 times that energy and is refused, while 1.01 gives 1.0201, a ratio of about 102, and
    // passes.
    for (int i = 4000 - 384; i < 4000 - 192; ++i) ir[i] = 0.1;
    ir[4000] = 1.0;
    EXPECT_EQ(FindImpulsePeak(ir, false, false, kPlain), -1);
    ir[4000] = 1.01;
    EXPECT_EQ(FindImpulsePeak(ir, false, false, kPlain), 4000);
    // The span is 2b..b samples before the peak: noise right before the peak does not count.
    for (int i = 4000 - 384; i < 4000 - 192; ++i) ir[i] = 0.0;
    for (int i = 4000 - 191; i < 4000; ++i) ir[i] = 0.5;
    EXPECT_EQ(FindImpulsePeak(ir, false, false, kPlain), 4000);
}

TEST_F(PeakSearchTest, PhotosyncPulseTrain) {
    const int L = 32768, a = 1000;
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> spikes;
        bool active, noSync;
        int expected;
    };
    // Spacings are in samples at 48000 Hz: 3430 is about 71.5 ms and 5440 about 113.3 ms. In the
    // wrapping case the first pulse sits at 30768, and 30768 + 3430 - 32768 = 1430 is the expected
    // index.
    const Case cases[] = {
        {"three pulses: the third", {{a, 1.0}, {a + 3430, 0.5}, {a + 6860, 0.2}}, true, false, a + 6860},
        {"two pulses: the second", {{a, 1.0}, {a + 3430, 0.5}}, true, false, a + 3430},
        {"NoSync: the first", {{a, 1.0}, {a + 3430, 0.5}, {a + 6860, 0.2}}, true, true, a},
        {"flag off: the first", {{a, 1.0}, {a + 3430, 0.5}, {a + 6860, 0.2}}, false, false, a},
        {"wide spacing alone", {{a, 1.0}, {a + 5440, 0.5}}, true, false, a + 5440},
        {"wide spacing loses to the train",
         {{a, 1.0}, {a + 3430, 0.5}, {a + 5440, 0.9}},
         true,
         false,
         a + 3430},
        {"exactly a tenth does not count", {{a, 1.0}, {a + 3430, 0.1}}, true, false, a},
        {"third exactly a tenth of the second",
         {{a, 1.0}, {a + 3430, 0.5}, {a + 6860, 0.05}},
         true,
         false,
         a + 3430},
        {"train wraps past the end", {{L - 2000, 1.0}, {3430 - 2000, 0.5}}, true, false, 3430 - 2000},
    };
    for (const Case& c : cases) {
        const PeakSearchSettings s{0, c.active, 48000};
        EXPECT_EQ(FindImpulsePeak(Spikes(L, c.spikes), false, c.noSync, s), c.expected) << c.what;
    }
}

TEST_F(PeakSearchTest, ByPeakMode) {
    const DataArray a{0.5, -2.0, 2.0, 1.0, -2.0};
    // Modes 0 and 2 meet at index 1 for different reasons: the first largest magnitude and the
    // first lowest value. Modes 1 and 7 both give the highest signed value, 2.0 at index 2.
    EXPECT_EQ(IndexByPeakMode(a, 0), 1);
    EXPECT_EQ(IndexByPeakMode(a, 2), 1);
    EXPECT_EQ(IndexByPeakMode(a, 1), 2);
    EXPECT_EQ(IndexByPeakMode(a, 7), 2);

    // ByMode takes the mode's index and skips the photo-sync handling.
    DataArray ir = Spikes(32768, {{1000, 1.0}, {3000, -0.6}, {4430, 0.5}});
    // A magnitude search would start at 1000 and photo-sync would move it on to 4430, so 3000
    // shows that neither took part.
    EXPECT_EQ(FindImpulsePeak(ir, true, false, PeakSearchSettings{2, true, 48000}), 3000);
}

TEST_F(PeakSearchTest, WrappedSearchAndMeanSquare) {
    const DataArray a{1, -5, 2, 0, 3, -5};
    double peak = 0;
    EXPECT_EQ(IndexOfMaxAbsWrapped(a, 4, 8, peak), 5); // 4, 5, 0, 1, 2: first of the ties
    EXPECT_EQ(peak, 5.0);
    EXPECT_EQ(IndexOfMaxAbsWrapped(a, 2, 3, peak), 2);
    // Both bounds are inclusive, so an end before the start is an empty range; it also resets
    // peak, which still held 2.0 from the call before.
    EXPECT_EQ(IndexOfMaxAbsWrapped(a, 3, 2, peak), -1);
    EXPECT_EQ(peak, 0.0);
    EXPECT_EQ(IndexOfMaxAbsWrapped(DataArray{}, 0, 3, peak), -1);

    // b = 2 samples at 1 kHz and 2 ms: the span starts 4 before the index, circular.
    const DataArray x{1, 2, 3, 4, 5, 6};
    EXPECT_DOUBLE_EQ(MeanSquareBefore(x, 5, 2.0, 1000), (4 + 9) / 2.0);
    EXPECT_DOUBLE_EQ(MeanSquareBefore(x, 1, 2.0, 1000), (16 + 25) / 2.0); // starts at index 3
    EXPECT_DOUBLE_EQ(MeanSquareBefore(x, 3, 2.0, 1000), (36 + 1) / 2.0);  // wraps past the end
    // A zero duration spans no samples and must give 0 instead of 0/0.
    EXPECT_EQ(MeanSquareBefore(x, 3, 0.0, 1000), 0.0);
}

} // namespace
} // namespace kel
