/*
 * Checks that the values derived from a sample rate agree with one another, both in a freshly
 * built configuration and in the shared one that is published to readers. PublishSampleRate
 * replaces the shared configuration, UpdateRate edits it, and CurrentRate hands out a snapshot
 * that later changes must leave alone. The shared state outlives a test, so the tests that change
 * it finish at 48000 Hz.
 */
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kel {
namespace {

// The values of one rate must belong together, whatever the rate.
void ExpectConsistent(const RateConfig& c) {
    const int k = c.RateFactor;
    ASSERT_GE(k, 1);
    // Integer division gives 0 for rates below 48000, such as 44100, and the factor is then held
    // at 1; 192000 gives 4.
    EXPECT_EQ(c.SampleRate / 48000 > 0 ? c.SampleRate / 48000 : 1, k);
    EXPECT_EQ(c.BlockLength, 32768 * k);
    EXPECT_EQ(c.BlockLength8, 8 * c.BlockLength);
    // The third is truncated: 32768 / 3 gives 10922 and 65536 / 3 gives 21845.
    EXPECT_EQ(c.BlockThird, c.BlockLength / 3);
    EXPECT_EQ(c.SweepSegLength, 16384 * k);
    EXPECT_EQ(c.LiveMaxIndex, 13654 * k);
    EXPECT_EQ(c.Samples100ms, 4800 * k);
    EXPECT_EQ(c.Is96k, c.SampleRate == 96000);
    EXPECT_EQ(c.OutBufferLast, c.Is96k ? 11 : 5);
    EXPECT_DOUBLE_EQ(c.SamplePeriod * c.SampleRate, 1.0);
    EXPECT_DOUBLE_EQ(c.BinWidth * c.BlockLength, c.SampleRate);
}

TEST(RateConfig, EveryValueFollowsTheRate) {
    struct Case {
        int rate, factor, block;
    };
    for (const Case& c : {Case{48000, 1, 32768}, Case{96000, 2, 65536}, Case{44100, 1, 32768},
                          Case{192000, 4, 131072}, Case{8000, 1, 32768}}) {
        SCOPED_TRACE(c.rate);
        const RateConfig r = MakeRateConfig(c.rate);
        EXPECT_EQ(r.SampleRate, c.rate);
        EXPECT_EQ(r.SampleRateF, c.rate);
        EXPECT_EQ(r.RateFactor, c.factor);
        EXPECT_EQ(r.BlockLength, c.block);
        EXPECT_EQ(r.CaptureLength, c.block);
        // Exact comparison works because these block lengths are powers of two, so both divisions
        // are free of rounding.
        EXPECT_EQ(r.SampleScale, 1.0 / 32768.0 / c.block);
        // This value stays at 48000 whatever rate is requested, unlike the fields around it.
        EXPECT_EQ(r.BiquadRate, 48000.0);
        ExpectConsistent(r);
    }
}

TEST(RateConfig, ARateChangeKeepsTheSweepRateAndAnUpdateKeepsTheRest) {
    PublishSampleRate(48000);
    UpdateRate([](RateConfig& c) { c.SweepSampleRate = 44100.0; });
    PublishSampleRate(96000);
    const RateSnapshot before = CurrentRate();
    EXPECT_EQ(before->SweepSampleRate, 44100.0);
    EXPECT_EQ(before->BlockLength, 65536);

    UpdateRate([](RateConfig& c) { c.CaptureLength = 1000; });
    EXPECT_EQ(CurrentRate()->CaptureLength, 1000);
    EXPECT_EQ(CurrentRate()->BlockLength, 65536);
    EXPECT_EQ(before->CaptureLength, 65536); // a snapshot never changes
    // Publishing a rate carries SweepSampleRate over, so 44100 would survive this call and has to
    // be put back separately.
    PublishSampleRate(48000);
    UpdateRate([](RateConfig& c) { c.SweepSampleRate = 48000.0; });
}

// A reader never sees the values of two rates mixed, however often the rate changes under it.
TEST(RateConfig, AReaderNeverSeesAMixedSnapshot) {
    constexpr int kChanges = 10000;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    // A plain long is enough: the reader thread alone writes it, and the main thread reads it
    // after join.
    long reads = 0;
    std::thread reader([&] {
        // Testing the flag at the end guarantees at least one read, even if the writer finishes
        // before this thread gets going.
        do {
            // One snapshot serves the whole check; calling CurrentRate per field could mix two
            // rates by itself.
            const RateSnapshot r = CurrentRate();
            const bool whole =
                r->BlockLength == 32768 * r->RateFactor && r->SampleRate == 48000 * r->RateFactor &&
                r->Is96k == (r->RateFactor == 2) && r->BlockThird == r->BlockLength / 3 &&
                r->LiveMaxIndex == 13654 * r->RateFactor && r->SweepSegLength == 16384 * r->RateFactor &&
                r->SamplePeriod * r->SampleRate == 1.0;
            if (!whole) mixed.fetch_add(1);
            ++reads;
        } while (!done.load(std::memory_order_acquire));
    });
    // Even steps publish 96000 and odd ones 48000, so the last step, 9999, leaves 48000.
    for (int i = 0; i < kChanges; ++i) PublishSampleRate(i % 2 ? 48000 : 96000);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(reads, 0);
    ExpectConsistent(*CurrentRate());
    EXPECT_EQ(CurrentRate()->SampleRate, 48000);
}

} // namespace
} // namespace kel
