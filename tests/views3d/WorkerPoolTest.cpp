// The 3-D views' worker pool: every part once, from several callers at once, errors passed on, and
// the same few threads for every call.
#include "views3d/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kel {
namespace {

// Runs Count parts with Helpers workers and returns how often each part ran.
std::vector<int> Runs(int Count, int Helpers) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(Count));
    RunParts(Count, Helpers, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
    std::vector<int> out;
    for (const auto& r : runs) out.push_back(r.load());
    return out;
}

TEST(WorkerPool, EveryPartRunsOnceBeforeTheCallReturns) {
    for (int count : {0, 1, 2, 5, 40})
        for (int helpers : {0, 1, kViewWorkers, 8})
            EXPECT_EQ(Runs(count, helpers), std::vector<int>(static_cast<std::size_t>(count), 1))
                << count << " parts, " << helpers << " helpers";
}

TEST(WorkerPool, CallersAtOnceEachGetAllTheirParts) {
    // More callers than workers: a caller whose parts no worker takes runs them itself.
    std::vector<std::thread> callers;
    std::atomic<int> complete{0};
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                if (Runs(30, kViewWorkers) == std::vector<int>(30, 1)) complete.fetch_add(1);
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(complete.load(), 6 * 20);
}

TEST(WorkerPool, APartsErrorComesBackAfterTheOtherParts) {
    std::atomic<int> ran{0};
    EXPECT_THROW(RunParts(12, kViewWorkers,
                          [&](int i) {
                              ran.fetch_add(1);
                              if (i == 3) throw std::runtime_error("part 3");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 12);
    EXPECT_EQ(Runs(8, kViewWorkers), std::vector<int>(8, 1)) << "the pool works on after an error";
}

TEST(WorkerPool, CallsReuseTheSameThreads) {
    std::mutex m;
    std::set<pid_t> seen;
    for (int call = 0; call < 50; ++call)
        RunParts(8, kViewWorkers, [&](int) {
            std::lock_guard lock(m);
            seen.insert(gettid());
        });
    EXPECT_LE(seen.size(), static_cast<std::size_t>(kViewWorkers + 1));
}

} // namespace
} // namespace kel
