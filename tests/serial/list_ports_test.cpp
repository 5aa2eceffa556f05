// Listing the system's serial ports (often none on a build machine).
#include <gtest/gtest.h>

#include <cctype>

#include "serial/serial.h"

namespace tarnlink::serial {
namespace {

// Lists the ports of the machine running the tests and checks the form of each entry, as the ports
// themselves cannot be known beforehand. An empty list passes, but a failed listing does not.
// isHex4 wants exactly four characters and refuses lower-case a to f.
bool isHex4(const std::string& s) {
    if (s.size() != 4) return false;
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
    return true;
}

TEST(ListPortsTest, SucceedsWithDevicePathsAndUppercaseIds) {
    const ListResult r = listPorts();
    ASSERT_TRUE(r.ok()) << r.status.text;
    EXPECT_TRUE(r.status.text.empty());
    for (const PortInfo& p : r.ports) {
#ifdef _WIN32
        EXPECT_TRUE(p.path.rfind("COM", 0) == 0 || p.path.rfind("\\\\.\\", 0) == 0) << p.path;
#else
        EXPECT_EQ(p.path.rfind("/dev/", 0), 0u) << p.path;
#endif
        EXPECT_TRUE(isHex4(p.vid)) << p.vid;
        EXPECT_TRUE(isHex4(p.pid)) << p.pid;
        // A port that is not on USB has no ids and carries zeros instead, which satisfy the hex
        // check above as well.
        if (!p.usb) {
            EXPECT_EQ(p.vid, "0000");
            EXPECT_EQ(p.pid, "0000");
        }
    }
}

}  // namespace
}  // namespace tarnlink::serial
