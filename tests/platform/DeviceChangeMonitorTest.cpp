#include "platform/usb/DeviceChangeMonitor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kel {
namespace {

TEST(DeviceChangeMonitor, StartsStopsAndRestarts) {
    std::atomic<int> events{0};
    auto count = [&](const DeviceChange&) { ++events; };

    DeviceChangeMonitor monitor;
    EXPECT_FALSE(monitor.running());
    monitor.stop(); // stopping what never ran is harmless

    ASSERT_TRUE(monitor.start(count));
    EXPECT_TRUE(monitor.running());
    EXPECT_FALSE(monitor.start(count)); // one watch at a time
    // stop() must wake the blocked poll at once rather than wait for a device event that never comes.
    monitor.stop();
    EXPECT_FALSE(monitor.running());
    monitor.stop();

    ASSERT_TRUE(monitor.start(count));
    monitor.stop();
    EXPECT_FALSE(monitor.running());
}

TEST(DeviceChangeMonitor, DestroyedWhileRunning) {
    auto monitor = std::make_unique<DeviceChangeMonitor>();
    ASSERT_TRUE(monitor->start([](const DeviceChange&) {}));
    monitor.reset(); // joins the thread and releases udev; leak checks run under the sanitizer build
}

} // namespace
} // namespace kel
