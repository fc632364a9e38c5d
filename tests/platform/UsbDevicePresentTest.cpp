#include "platform/usb/UsbDevicePresent.h"
#include "platform/usb/MicUsbIds.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {
namespace {

const std::string Vendor(MicUsbVendorId);
const std::string P48(Mic48kUsbProductId);
const std::string P96(Mic96kUsbProductId);

TEST(UsbDevicePresent, TableOfDeviceLists) {
    const UsbDeviceIds hub{"1d6b", "0002"};
    struct Case {
        const char* what;
        UsbDeviceList devices;
        bool has48k;
        bool has96k;
    };
    const Case cases[] = {
        {"no devices", {}, false, false},
        {"other devices only", {hub, {"046d", "c52b"}}, false, false},
        {"48 kHz model", {hub, {Vendor, P48}}, true, false},
        {"96 kHz model", {{Vendor, P96}, hub}, false, true},
        {"both models", {{Vendor, P96}, {Vendor, P48}}, true, true},
        {"upper-case hex from the device", {{"4B45", "0A48"}}, true, false},
        {"ids split over two devices", {{Vendor, "ffff"}, {"ffff", P48}}, false, false},
        {"longer or shorter ids", {{Vendor + "0", P48}, {Vendor, P96.substr(0, 3)}}, false, false},
        {"empty attributes", {{"", ""}, {Vendor, ""}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsbDevicePresent(Vendor, P48, c.devices), c.has48k);
        EXPECT_EQ(UsbDevicePresent(Vendor, P96, c.devices), c.has96k);
        // Callers may spell the ids in either case.
        EXPECT_EQ(UsbDevicePresent("4B45", "0A96", c.devices), c.has96k);
    }
    // An empty id is no wildcard.
    EXPECT_FALSE(UsbDevicePresent("", "", UsbDeviceList{{"", ""}}));
    EXPECT_FALSE(UsbDevicePresent(Vendor, "", UsbDeviceList{{Vendor, ""}}));
}

TEST(UsbDevicePresent, InstalledSourceReplacesUdevUntilCleared) {
    int asked = 0;
    SetUsbDeviceSource([&] {
        ++asked;
        return UsbDeviceList{{Vendor, P96}};
    });
    EXPECT_TRUE(UsbDevicePresent(Vendor, P96));
    EXPECT_FALSE(UsbDevicePresent(Vendor, P48));
    EXPECT_EQ(asked, 2); // asked afresh every time: devices come and go

    SetUsbDeviceSource(nullptr);
    // Back on libudev: must agree with a direct enumeration of this machine's bus.
    const UsbDeviceList real = ListUsbDevicesUdev();
    EXPECT_EQ(UsbDevicePresent(Vendor, P96), UsbDevicePresent(Vendor, P96, real));
    EXPECT_EQ(asked, 2);
}

TEST(UsbDevicePresent, RealEnumerationWithoutTheMicrophone) {
    // The build machines carry no measurement microphone; the real enumeration must simply say so.
    const UsbDeviceList real = ListUsbDevicesUdev();
    for (const UsbDeviceIds& d : real) {
        EXPECT_FALSE(d.vendorId.empty());
        EXPECT_FALSE(d.productId.empty());
    }
    if (UsbDevicePresent(Vendor, P48, real) || UsbDevicePresent(Vendor, P96, real))
        GTEST_SKIP() << "a measurement microphone is plugged in";
    EXPECT_FALSE(UsbDevicePresent(Vendor, P48));
    EXPECT_FALSE(UsbDevicePresent(Vendor, P96));
}

} // namespace
} // namespace kel
