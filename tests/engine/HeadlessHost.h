#pragma once
// The window side of the engine inside a test: posts are queued and read by the test, synchronised calls
// run on the test thread while it pumps, messages are recorded.

#include "engine/EngineHost.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kel::test {

class HeadlessHost : public EngineHost {
public:
    HeadlessHost() : guiThread_(std::this_thread::get_id()) { SetEngineHost(this); }
    ~HeadlessHost() override {
        closing();
        SetEngineHost(nullptr);
    }

    void post(const EngineMessage& msg) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(msg);
    }

    void invokeAndWait(const std::function<void()>& fn) override {
        if (std::this_thread::get_id() == guiThread_) {
            fn();
            return;
        }
        std::unique_lock lock(mutex_);
        if (closing_) return;
        bool done = false;
        calls_.push_back([&] {
            fn();
            std::lock_guard l(mutex_);
            done = true;
            cv_.notify_all();
        });
        cv_.notify_all();
        cv_.wait(lock, [&] { return done || closing_; });
    }

    // Notices are recorded by name (the words are the window's), with their detail.
    void message(EngineNotice notice, const std::string& detail) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(detail.empty() ? std::string(EngineNoticeName(notice))
                                           : std::string(EngineNoticeName(notice)) + ": " + detail);
    }
    void fatal(EngineNotice notice) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::string("FATAL: ") + EngineNoticeName(notice));
    }

    // Runs the synchronised calls queued so far on this (the "window") thread; returns how many ran.
    int pump() {
        int n = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) return n;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
            ++n;
        }
    }

    // Pumps until pred() holds or the wall-clock limit passes; returns pred(). The limit only keeps a broken
    // test from hanging: a sanitizer build on a busy machine runs many times slower than a plain one.
    template <class Pred>
    bool pumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return pred();
            if (pump() == 0) {
                std::unique_lock lock(mutex_);
                cv_.wait_for(lock, std::chrono::milliseconds(1), [&] { return !calls_.empty(); });
            }
        }
        return true;
    }

    // The program is closing: waiting workers are released and later synchronised calls return at once.
    void closing() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        calls_.clear();
        cv_.notify_all();
    }

    std::vector<EngineMessage> takePosted() {
        std::lock_guard lock(mutex_);
        std::vector<EngineMessage> out(posted_.begin(), posted_.end());
        posted_.clear();
        return out;
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::thread::id guiThread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<EngineMessage> posted_;
    std::deque<std::function<void()>> calls_;
    std::vector<std::string> messages_;
    bool closing_ = false;
};

} // namespace kel::test
