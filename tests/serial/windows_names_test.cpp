// Windows' names read as text: the path CreateFileW opens for a port name,
// and the USB identity in a device instance id.
#include <gtest/gtest.h>

#include "serial/windows_names.h"

namespace tarnlink::serial {
namespace {

TEST(WindowsDevicePath, ComNamesGoThroughTheDeviceNamespaceAndOthersStay) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM7", "\\\\.\\COM7"},
        {"com12", "\\\\.\\COM12"},  // COM10 and up open only this way
        {"COM256", "\\\\.\\COM256"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"\\\\.\\CNCA0", "\\\\.\\CNCA0"},
        {"COM", "COM"},
        {"COM7x", "COM7x"},
        {"COMX", "COMX"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsDevicePath(c.name), c.path) << c.name;
}

TEST(ParseInstanceId, VendorProductAndSerialNumber) {
    const struct {
        const char* id;
        bool usb;
        const char* vid;
        const char* pid;
        const char* serial;
    } cases[] = {
        {"USB\\VID_0483&PID_A26A\\2070345E5753", true, "0483", "A26A", "2070345E5753"},
        {"usb\\vid_0483&pid_a26a\\abc123", true, "0483", "A26A", "abc123"},  // the serial number keeps its case
        // Windows' own instance part: no serial number.
        {"USB\\VID_0483&PID_A26A\\6&2B3C4D5&0&1", true, "0483", "A26A", ""},
        // A function of a composite device: its serial number is its parent's.
        {"USB\\VID_0483&PID_A26A&MI_00\\7&1A2B3C&0&0000", true, "0483", "A26A", ""},
        // Another bus driver's id still names vendor and product.
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", true, "0403", "6001", ""},
        {"ACPI\\PNP0501\\1", false, "", "", ""},
        {"USB\\VID_048&PID_A26A\\X", false, "", "", ""},    // three digits
        {"USB\\VID_04831&PID_A26A\\X", false, "", "", ""},  // five
        {"USB\\VID_0483\\X", false, "", "", ""},            // no product
        {"USB", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<UsbIdentity> got = parseInstanceId(c.id);
        ASSERT_EQ(got.has_value(), c.usb) << c.id;
        if (!got) continue;
        EXPECT_EQ(got->vid, c.vid) << c.id;
        EXPECT_EQ(got->pid, c.pid) << c.id;
        EXPECT_EQ(got->serialNumber, c.serial) << c.id;
    }
}

}  // namespace
}  // namespace tarnlink::serial
