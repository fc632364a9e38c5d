#pragma once
// Watches udev for USB and sound devices coming and going, the Linux counterpart of the system's
// device-change notification. Events are reported through a callback on the monitor's own thread;
// the callback should only hand the event on (post it to the GUI), never block.

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace kel {

struct DeviceChange {
    enum class Action { Added, Removed };
    Action action = Action::Added;
    std::string subsystem; // "usb" or "sound"
    std::string sysPath;
    std::string vendorId; // empty unless the device carries USB ids
    std::string productId;
};

class DeviceChangeMonitor {
public:
    using Callback = std::function<void(const DeviceChange&)>;

    DeviceChangeMonitor() = default;
    ~DeviceChangeMonitor();
    DeviceChangeMonitor(const DeviceChangeMonitor&) = delete;
    DeviceChangeMonitor& operator=(const DeviceChangeMonitor&) = delete;

    // Starts watching; false (and nothing running) when udev or the wake-up descriptor cannot be set up,
    // or when already running.
    bool start(Callback callback);
    // Returns once the monitor thread has ended; safe when not running. Must not be called from the
    // callback.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void run();

    Callback callback_;
    std::thread thread_;
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int wakeFd_ = -1;
};

} // namespace kel
