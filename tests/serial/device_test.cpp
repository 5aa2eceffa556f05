// The device's identity, the open-failure line and the hang-up test.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "serial/device.h"

namespace tarnlink::serial {
namespace {

TEST(DevicePaths, KeepsExactlyTheDevicesIdentityInOrder) {
    const std::vector<PortInfo> ports = {
        {"/dev/ttyS0", false, "0000", "0000", ""},     {"/dev/ttyACM5", true, "0483", "A26A", "K4-1"},
        {"/dev/ttyACM1", true, "0483", "A26B", ""},    {"/dev/ttyACM2", true, "0483", "a26A", ""},
        {"/dev/ttyS9", false, "0483", "A26A", ""},     {"/dev/ttyACM3", true, "0483", "a26a", ""},
        {"/dev/ttyUSB0", true, "0403", "A26A", ""},
    };
    EXPECT_EQ(devicePaths(ports), (std::vector<std::string>{"/dev/ttyACM5", "/dev/ttyACM3"}));
}

struct OpenFailureCase {
    int err;
    std::string expect;
};

TEST(OpenFailureLine, NamesThePortAndTheCause) {
    const OpenFailureCase cases[] = {
        {EBUSY, "Cannot connect to /dev/ttyACM0: the port is busy (another program holds it)"},
        {EWOULDBLOCK, "Cannot connect to /dev/ttyACM0: the port is busy (another program holds it)"},
        {ENOENT, "Cannot connect to /dev/ttyACM0: the port does not exist"},
        {ENOTTY, "Cannot connect to /dev/ttyACM0: not a terminal device"},
        {EIO, "Cannot connect to /dev/ttyACM0: Input/output error"},
        {EACCES,
         "Cannot connect to /dev/ttyACM0: no permission to open the port; join the dialout group "
         "(sudo usermod -aG dialout $USER, then log in again) or add a udev rule for 0483:A26A"},
    };
    for (const OpenFailureCase& c : cases)
        EXPECT_EQ(openFailureLine("/dev/ttyACM0", {c.err, std::strerror(c.err)}), c.expect) << c.err;
}

TEST(IsHangup, EndOfDataOnReadAndTheGoneErrors) {
    struct Case {
        IoResult r;
        bool isRead;
        bool hangup;
    };
    const Case cases[] = {
        {{0, {}}, true, true},   {{0, {}}, false, false},          {{3, {}}, true, false},
        {{0, {EIO, "x"}}, true, true}, {{0, {ENXIO, "x"}}, false, true}, {{0, {ERR_CLOSED, "x"}}, true, false},
        {{0, {EAGAIN, "x"}}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHangup(c.r, c.isRead), c.hangup) << c.r.count << " " << c.r.status.err << " " << c.isRead;
}

}  // namespace
}  // namespace tarnlink::serial
