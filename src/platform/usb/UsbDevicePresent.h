#pragma once
// Presence of a USB device by vendor and product id. The real source is libudev's enumeration of the
// "usb" subsystem; tests and the simulated rig install their own source of devices.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// The ids of one present USB device, as its idVendor/idProduct attributes read.
struct UsbDeviceIds {
    std::string vendorId;
    std::string productId;
};

using UsbDeviceList = std::vector<UsbDeviceIds>;
using UsbDeviceSource = std::function<UsbDeviceList()>;

// Every present USB device that carries both id attributes, read through libudev.
// No udev, no USB bus or any enumeration failure gives an empty list.
UsbDeviceList ListUsbDevicesUdev();

// Replaces the source that UsbDevicePresent asks (an empty function restores libudev).
// Call it from the main thread; UsbDevicePresent may run on any thread meanwhile.
void SetUsbDeviceSource(UsbDeviceSource source);

// True when a device in the list has both ids. Ids compare case-insensitively (udev writes lower-case
// hex, callers may give upper case); an empty id never matches.
bool UsbDevicePresent(std::string_view vendorId, std::string_view productId, const UsbDeviceList& devices);

// The same against the installed source (libudev unless replaced).
bool UsbDevicePresent(std::string_view vendorId, std::string_view productId);

} // namespace kel
