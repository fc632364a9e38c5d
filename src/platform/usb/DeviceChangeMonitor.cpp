/*
 * Runs a thread that waits on two descriptors, the udev monitor and an eventfd, and turns add and
 * remove events into DeviceChange values for the callback. start() sets up both descriptors and
 * the callback before the thread exists, and stop() wakes and joins the thread before releasing
 * them. That order is what lets run() use the members without a lock.
 */
#include "platform/usb/DeviceChangeMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kel {
namespace {

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

} // namespace

DeviceChangeMonitor::~DeviceChangeMonitor() {
    stop();
}

bool DeviceChangeMonitor::start(Callback callback) {
    if (running()) return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    udev_ = udev_new();
    // Source "udev" delivers events after the udev daemon has processed them, so the id properties
    // read in run() are filled in.
    if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // The filters come first because enabling the monitor installs them. A null device type
    // matches every type, so plugging in one device can report several changes, for the device
    // itself and for its interfaces.
    const bool ready = wakeFd_ >= 0 && monitor_ &&
                       udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) >= 0 &&
                       udev_monitor_filter_add_match_subsystem_devtype(monitor_, "sound", nullptr) >= 0 &&
                       udev_monitor_enable_receiving(monitor_) >= 0 && udev_monitor_get_fd(monitor_) >= 0;
    if (ready) {
        callback_ = std::move(callback);
        try {
            thread_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "kel-devmon");
                run();
            });
            return true;
        } catch (const std::system_error&) {
        }
    }
    stop(); // releases whatever was set up
    return false;
}

void DeviceChangeMonitor::stop() {
    // After a partly failed start() there is no thread to wake, and only the releases below run.
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd write of 1 only fails when the counter is about to overflow, which cannot happen here.
        while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (monitor_) monitor_ = udev_monitor_unref(monitor_);
    if (udev_) udev_ = udev_unref(udev_);
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
    callback_ = nullptr;
}

void DeviceChangeMonitor::run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // nothing sensible left to wait on
        }
        // Tested before the udev descriptor, so a stop request wins over device events still
        // queued. The counter is left unread because the thread ends here.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) continue;
        // The strings returned by libudev belong to the device, so they are copied before it is
        // released.
        const std::string action = Text(udev_device_get_action(device));
        if (action == "add" || action == "remove") {
            DeviceChange change;
            change.action = action == "add" ? DeviceChange::Action::Added : DeviceChange::Action::Removed;
            change.subsystem = Text(udev_device_get_subsystem(device));
            change.sysPath = Text(udev_device_get_syspath(device));
            // A removed device's attributes are gone; udev still carries its ids as properties.
            change.vendorId = Text(udev_device_get_property_value(device, "ID_VENDOR_ID"));
            change.productId = Text(udev_device_get_property_value(device, "ID_MODEL_ID"));
            if (change.vendorId.empty())
                change.vendorId = Text(udev_device_get_sysattr_value(device, "idVendor"));
            if (change.productId.empty())
                change.productId = Text(udev_device_get_sysattr_value(device, "idProduct"));
            // Released before the callback runs, so an exception from the callback cannot leak the
            // device.
            udev_device_unref(device);
            try {
                if (callback_) callback_(change);
            } catch (...) {
                // A failing receiver must not take the watch (or the program) down with it.
            }
        } else {
            udev_device_unref(device);
        }
    }
}

} // namespace kel
