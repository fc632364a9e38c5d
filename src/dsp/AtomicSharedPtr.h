#pragma once
// Whole-object publishing between threads: one side stores a new immutable object, readers load a
// shared_ptr and keep using the object they got for as long as they hold it.
//
// Same interface as std::atomic<std::shared_ptr<T>> (load, store, exchange). It is built on a mutex
// held only to copy the pointer, because the lock-free std::atomic<std::shared_ptr> of libstdc++ 12
// releases its internal lock with a relaxed store after load, which leaves the pointer read and a
// later store unordered (ThreadSanitizer reports it as a data race).

#include <memory>
#include <mutex>
#include <utility>

namespace kel {

template <class T> class AtomicSharedPtr {
public:
    using Ptr = std::shared_ptr<T>;

    AtomicSharedPtr() = default;
    AtomicSharedPtr(const AtomicSharedPtr&) = delete;
    AtomicSharedPtr& operator=(const AtomicSharedPtr&) = delete;

    Ptr load() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return ptr_;
    }
    void store(Ptr p) {
        // The old object is released outside the lock (its destructor may be long).
        Ptr old = exchange(std::move(p));
    }
    Ptr exchange(Ptr p) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(ptr_, p);
        return p;
    }

private:
    mutable std::mutex mutex_;
    Ptr ptr_;
};

// One record published whole, starting as a default-constructed T. Writers are serialised: Update
// changes a copy of the current record and publishes it, so two writers never lose each other's
// change; readers load a snapshot and never wait for longer than a pointer copy.
template <class T> class PublishedRecord {
public:
    using Snapshot = std::shared_ptr<const T>;

    PublishedRecord() { current_.store(std::make_shared<const T>()); }

    Snapshot Load() const { return current_.load(); }

    template <class Change> Snapshot Update(Change&& change) {
        std::lock_guard<std::mutex> lock(writer_);
        auto next = std::make_shared<T>(*current_.load());
        change(*next);
        Snapshot published = std::move(next);
        current_.store(published);
        return published;
    }

private:
    AtomicSharedPtr<const T> current_;
    std::mutex writer_;
};

} // namespace kel
