#pragma once
// A few long-lived worker threads for the 3-D views' computations that split into independent parts
// (the wavelet map's column blocks, the perspective polar picture's row ranges). The workers are
// started on first use and kept until the program ends, so a computation that runs every pass never
// starts a thread of its own.
//
// Threads: RunParts may be called from any thread, also from several at once. The calling thread
// always takes parts itself, so a call completes even while every worker is busy with another call's
// parts; each part runs exactly once, on one thread, and the call returns only when all its parts
// have returned. Parts must not touch each other's outputs.

#include <functional>

namespace kel {

// Workers in the pool (the calling thread comes on top of them).
inline constexpr int kViewWorkers = 3;

// Runs Part(0) .. Part(Count - 1) on the calling thread and at most Helpers workers of the pool, and
// returns when all have returned. The first exception a part throws is rethrown here once every part
// has ended.
void RunParts(int Count, int Helpers, const std::function<void(int)>& Part);

} // namespace kel
