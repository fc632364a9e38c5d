#include "engine/analysis/ResultStore.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kel {
namespace {

// A result whose two fields the publisher always sets to the same value, so a reader can spot one
// made of two passes.
struct PairResult : PassResult {
    static constexpr ResultMode kMode = ResultMode::Distortion;
    PairResult(int v) : PassResult(kMode), A(v), B(std::vector<int>(64, v)) {}
    int A;
    std::vector<int> B;
};

TEST(ResultStoreTest, KeepsTheLatestOfEachModeApartAndNumbersThemAll) {
    ResultStore store;
    for (int m = 0; m < kResultModeCount; ++m) EXPECT_EQ(store.Latest(static_cast<ResultMode>(m)), nullptr);
    EXPECT_EQ(store.Publish(nullptr), 0u);
    EXPECT_EQ(store.Publish(std::make_shared<PassResult>(static_cast<ResultMode>(kResultModeCount))), 0u);

    auto first = std::make_shared<PairResult>(1);
    EXPECT_EQ(store.Publish(first), 1u);
    EXPECT_EQ(store.Publish(std::make_shared<PassResult>(ResultMode::Scope)), 2u);
    const std::shared_ptr<const PairResult> held = store.Latest<PairResult>();
    EXPECT_EQ(store.Publish(std::make_shared<PairResult>(2)), 3u);

    // The reader's copy is the object it got, whatever came later.
    EXPECT_EQ(held->A, 1);
    EXPECT_EQ(held->Sequence, 1u);
    EXPECT_EQ(store.Latest<PairResult>()->A, 2);
    EXPECT_EQ(store.Latest<PairResult>()->Sequence, 3u);
    EXPECT_EQ(store.Latest(ResultMode::Scope)->Sequence, 2u);
    EXPECT_EQ(store.Latest(ResultMode::Spectrum), nullptr);
    EXPECT_EQ(store.LastSequence(), 3u);
    EXPECT_EQ(store.Last(), store.Latest(ResultMode::Distortion));

    // Clearing forgets the results, not the numbering.
    store.Clear();
    EXPECT_EQ(store.Latest<PairResult>(), nullptr);
    EXPECT_EQ(store.Last(), nullptr);
    EXPECT_EQ(store.Publish(std::make_shared<PairResult>(3)), 4u);
}

// A published result carries the rate configuration its pass ran with, whole, and keeps it when the
// rate changes afterwards.
TEST(ResultStoreTest, AResultCarriesTheRateSnapshotOfItsPass) {
    PublishSampleRate(96000);
    const RateSnapshot during = CurrentRate();
    PublishPassResult(std::make_shared<PassResult>(ResultMode::Scope));
    const auto held = EngineResults().Latest(ResultMode::Scope);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Rate, during);
    PublishSampleRate(48000);
    EXPECT_EQ(held->Rate->SampleRate, 96000);
    EXPECT_EQ(held->Rate->BlockLength, 65536);
    EXPECT_EQ(held->Rate->RateFactor, 2);
}

TEST(ResultStoreTest, AReaderNeverSeesHalfOfOneResultAndHalfOfTheNext) {
    ResultStore store;
    std::atomic<bool> done{false};
    int mixed = 0, backwards = 0;
    std::thread reader([&] {
        std::uint64_t last = 0;
        while (!done.load()) {
            const auto r = store.Latest<PairResult>();
            if (!r) continue;
            for (int b : r->B) mixed += b != r->A;
            backwards += r->Sequence < last;
            last = r->Sequence;
        }
    });
    for (int i = 1; i <= 10000; ++i) store.Publish(std::make_shared<PairResult>(i));
    done.store(true);
    reader.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(store.Latest<PairResult>()->A, 10000);
}

} // namespace
} // namespace kel
