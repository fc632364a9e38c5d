#include "dsp/DisplayGrid.h"

#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace kel {
namespace {

TEST(DisplayGrid, AnUpdateKeepsTheRestAndASnapshotNeverChanges) {
    ASSERT_TRUE(MakeOctaveBands(20000, 20, 1.0 / 12));
    DesignFirstOrderFilter(1.0 / 3);
    const GridSnapshot before = CurrentGrid();

    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 0.5; });
    const GridSnapshot after = CurrentGrid();
    EXPECT_EQ(after->SmoothOctaves, 0.5);
    EXPECT_EQ(after->OctaveFreqs, before->OctaveFreqs);
    EXPECT_EQ(after->GridSmoother, before->GridSmoother);
    EXPECT_EQ(after->BandEdgeRatio, before->BandEdgeRatio);
    EXPECT_EQ(before->SmoothOctaves, 1.0 / 3);

    // A failed grid build publishes nothing.
    EXPECT_FALSE(MakeOctaveBands(20000, 0, 1.0 / 3));
    EXPECT_EQ(CurrentGrid(), after);
}

// Whether every value of one record belongs to the others: the grid to its step ratios and fraction, the
// edge ratios and the smoother to the width and the fraction they were designed for.
bool Whole(const DisplayGrid& g) {
    if (!g.OctaveFreqs || g.OctaveFreqs->size() < 2 || !g.GridSmoother) return false;
    const DataArray& f = *g.OctaveFreqs;
    DisplayGrid designed;
    designed.GridOctaveFraction = g.GridOctaveFraction;
    DesignGridSmoother(designed, g.SmoothOctaves);
    const TFirstOrderFilter& s = *g.GridSmoother;
    const TFirstOrderFilter& d = *designed.GridSmoother;
    return g.GridStepRatio == std::pow(2.0, g.GridOctaveFraction) &&
           g.GridStepRoot == std::sqrt(g.GridStepRatio) &&
           std::abs(f[1] / f[0] / g.GridStepRatio - 1) < 1e-12 && f.back() == 20000 / g.GridStepRoot &&
           g.BandEdgeRatio == designed.BandEdgeRatio && g.BandEdgeRatioInv == designed.BandEdgeRatioInv &&
           s.b0 == d.b0 && s.b1 == d.b1 && s.a1 == d.a1;
}

// The window thread rebuilds the grid and its smoother (and redesigns the smoother alone) while a pass
// takes snapshots: a reader never sees a grid with another grid's step, edge ratio or smoother. The
// writer goes on until the reader has seen enough different records to make the check mean something.
TEST(DisplayGrid, AReaderNeverSeesAMixedSnapshot) {
    constexpr int kChanges = 10000;
    constexpr long kRecordsSeen = 1000;
    auto rebuild = [](int i) {
        const double width = i % 2 ? 1.0 / 3 : 1.0 / 6;
        UpdateGrid([width](DisplayGrid& g) {
            BuildOctaveBands(g, 20000, 5, width / 8);
            DesignGridSmoother(g, width);
        });
        if (i % 3 == 0) DesignFirstOrderFilter(i % 2 ? 1.0 / 12 : 1.0 / 2);
    };
    rebuild(0);
    std::atomic<bool> done{false};
    std::atomic<long> seen{0};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        // Held, so that a later record cannot take its address and go uncounted.
        GridSnapshot last;
        do {
            const GridSnapshot g = CurrentGrid();
            if (g == last) continue;
            last = g;
            seen.fetch_add(1, std::memory_order_relaxed);
            if (!Whole(*g)) mixed.fetch_add(1);
        } while (!done.load(std::memory_order_acquire));
    });
    int changes = 0;
    while (changes < kChanges) rebuild(++changes);
    // A reader that a loaded machine seldom lets run sees few of those records (one per turn it gets):
    // from here on each change waits until the reader has taken a record after it.
    // (A generous limit ends the wait where the reader never sees a change, and the check below fails.)
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (seen.load(std::memory_order_relaxed) < kRecordsSeen && std::chrono::steady_clock::now() < limit) {
        const long before = seen.load(std::memory_order_relaxed);
        rebuild(++changes);
        while (seen.load(std::memory_order_relaxed) == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GE(seen.load(), kRecordsSeen);
    EXPECT_TRUE(Whole(*CurrentGrid()));
}

} // namespace
} // namespace kel
