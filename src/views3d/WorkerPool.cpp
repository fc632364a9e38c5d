/*
 * Splits a call's numbered parts between the calling thread and a few standing workers. RunParts
 * runs small calls inline and passes the rest to one shared Pool, whose Run queues a Batch, wakes
 * workers and then takes parts itself. Caller and workers draw indexes from the batch's atomic
 * counter. The pool's mutex guards the queue and stop flag; the batch's own guards its completion
 * count and first error.
 */
#include "views3d/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace kel {
namespace {

// One call's parts: whoever takes the next index runs that part.
struct Batch {
    const std::function<void(int)>* part = nullptr;
    int count = 0;
    int helpersWanted = 0; // workers that may still join (guarded by the pool's mutex)
    std::atomic<int> next{0};
    std::mutex m;
    std::condition_variable finished;
    int done = 0; // parts that have returned (guarded by m)
    std::exception_ptr error;

    // A late worker draws an index at or past count and leaves without touching part, which points
    // to the caller's function and may dangle once Run has returned. The shared_ptr keeps the
    // Batch itself alive for it.
    void RunAvailable() {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count) return;
            std::exception_ptr e;
            try {
                (*part)(i);
            } catch (...) {
                e = std::current_exception();
            }
            std::lock_guard lock(m);
            if (e && !error) error = e;
            // A part that threw is counted too, or Run would wait forever.
            if (++done == count) finished.notify_all();
        }
    }
};

class Pool {
public:
    Pool() {
        for (int i = 0; i < kViewWorkers; ++i) threads_.emplace_back([this] { Loop(); });
    }
    ~Pool() {
        {
            // Setting the flag under the lock keeps a worker from checking it, missing the notify
            // and sleeping on while join waits.
            std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void Run(int count, int helpers, const std::function<void(int)>& part) {
        auto batch = std::make_shared<Batch>();
        batch->part = &part;
        batch->count = count;
        // The caller takes parts too, so 2 parts with 3 helpers want min(3, 1) = 1 worker; 10
        // parts with 8 helpers are capped at 3.
        const int wanted = std::clamp(std::min(helpers, count - 1), 0, kViewWorkers);
        if (wanted > 0) {
            {
                std::lock_guard lock(m_);
                batch->helpersWanted = wanted;
                queue_.push_back(batch);
            }
            for (int i = 0; i < wanted; ++i) wake_.notify_one();
        }
        batch->RunAvailable();
        {
            std::unique_lock lock(batch->m);
            batch->finished.wait(lock, [&] { return batch->done == batch->count; });
        }
        if (wanted > 0) {
            // Workers that never came (busy with another call) find nothing left of it.
            std::lock_guard lock(m_);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), batch), queue_.end());
        }
        if (batch->error) std::rethrow_exception(batch->error);
    }

private:
    void Loop() {
        pthread_setname_np(pthread_self(), "kel-views3d");
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(m_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                batch = queue_.front();
                // The last wanted worker removes the batch, so later ones go on to the next
                // call's.
                if (--batch->helpersWanted == 0) queue_.pop_front();
            }
            batch->RunAvailable();
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

void RunParts(int Count, int Helpers, const std::function<void(int)>& Part) {
    if (Count <= 0) return;
    if (Count == 1 || Helpers <= 0) {
        for (int i = 0; i < Count; ++i) Part(i);
        return;
    }
    static Pool pool;
    pool.Run(Count, Helpers, Part);
}

} // namespace kel
