/*
 * Answers whether a USB device with given ids is present by fetching a fresh device list for each
 * query and searching it. The list comes from the installed source or, without one, from a libudev
 * enumeration. The installed source is the only shared state, held in an atomic shared pointer so
 * that it can be replaced while other threads ask.
 */
#include "platform/usb/UsbDevicePresent.h"

#include <libudev.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

namespace kel {
namespace {

// One deleter for the three libudev handle types. The handles below are released in reverse order
// of declaration, so the context goes last.
struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// The sizes are compared first because std::equal reads want for as many characters as have holds.
// "4B45" matches "4b45", while "4b4" does not. The casts matter because tolower is undefined for
// negative char values.
bool SameId(std::string_view have, std::string_view want) {
    return !want.empty() && have.size() == want.size() &&
           std::equal(have.begin(), have.end(), want.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Published whole so a reader never sees a half-replaced function; null means libudev.
std::atomic<std::shared_ptr<const UsbDeviceSource>> InstalledSource;

} // namespace

UsbDeviceList ListUsbDevicesUdev() {
    UsbDeviceList result;
    std::unique_ptr<udev, UdevUnref> context(udev_new());
    if (!context) return result;
    std::unique_ptr<udev_enumerate, UdevUnref> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) return result;
    if (udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0) return result;
    // Interfaces share the subsystem but carry no ids; whole devices do.
    if (udev_enumerate_add_match_sysattr(enumerate.get(), "idVendor", nullptr) < 0) return result;
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) return result;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        const char* path = udev_list_entry_get_name(entry);
        if (!path) continue;
        std::unique_ptr<udev_device, UdevUnref> device(udev_device_new_from_syspath(context.get(), path));
        if (!device) continue; // unplugged while we were listing
        const char* vendor = udev_device_get_sysattr_value(device.get(), "idVendor");
        const char* product = udev_device_get_sysattr_value(device.get(), "idProduct");
        // The ids are copied into strings here, before the device that owns them is released. Two
        // identical devices give two entries.
        if (vendor && product) result.push_back({vendor, product});
    }
    return result;
}

void SetUsbDeviceSource(UsbDeviceSource source) {
    InstalledSource.store(source ? std::make_shared<const UsbDeviceSource>(std::move(source)) : nullptr,
                          std::memory_order_release);
}

bool UsbDevicePresent(std::string_view vendorId, std::string_view productId, const UsbDeviceList& devices) {
    // Both ids must match within the same entry; a vendor from one device and a product from
    // another do not count.
    return std::any_of(devices.begin(), devices.end(), [&](const UsbDeviceIds& d) {
        return SameId(d.vendorId, vendorId) && SameId(d.productId, productId);
    });
}

bool UsbDevicePresent(std::string_view vendorId, std::string_view productId) {
    // This local pointer keeps the function alive during the call even if SetUsbDeviceSource
    // replaces it meanwhile. Several threads may be inside the same source at once, so a source
    // must allow that.
    const auto source = InstalledSource.load(std::memory_order_acquire);
    return UsbDevicePresent(vendorId, productId, source ? (*source)() : ListUsbDevicesUdev());
}

} // namespace kel
