#pragma once
// Runs the event loop until a condition holds or a generous limit passes (never a timing assertion).

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace kel::test {

template <class Pred> bool WaitFor(Pred pred, int limitMs = 120000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets the event loop run for a while (for "nothing happens" checks).
inline void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kel::test
