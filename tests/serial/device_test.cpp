// The device's identity, the open-failure line and the hang-up test.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "serial/device.h"

namespace tarnlink::serial {
namespace {

// Checks three decisions about a serial port without opening one: which listed ports are the
// device, how a failed open is worded, and whether an I/O result means the device has gone. The
// tests build the PortInfo, Status and IoResult values by hand. Rule folders are passed in as an
// argument, so the permission hint can be tested against a temporary folder.
TEST(DevicePaths, KeepsExactlyTheDevicesIdentityInOrder) {
    const std::vector<PortInfo> ports = {
        {"/dev/ttyS0", false, "0000", "0000", ""},  {"/dev/ttyACM5", true, "0483", "A26A", "K4-1"},
        {"/dev/ttyACM1", true, "0483", "A26B", ""}, {"/dev/ttyACM2", true, "0483", "a26A", ""},
        {"/dev/ttyS9", false, "0483", "A26A", ""},  {"/dev/ttyACM3", true, "0483", "a26a", ""},
        {"/dev/ttyUSB0", true, "0403", "A26A", ""},
    };
    // A port needs the usb flag, vendor 0483 and product A26A or a26a; the mixed a26A is refused.
    // ACM5 stays ahead of ACM3 because the order of the input is kept, not sorted.
    EXPECT_EQ(devicePaths(ports), (std::vector<std::string>{"/dev/ttyACM5", "/dev/ttyACM3"}));
}

struct OpenFailureCase {
    int err;
    std::string expect;
};

TEST(OpenFailureLine, NamesThePortAndTheCause) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX wording; Windows' is in device_win32_test.cpp";
#endif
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
    // openFailureCause gives only the cause, so the prefix is added here. The empty folder list
    // means that no installed rule can be found, which selects the dialout hint for EACCES.
    for (const OpenFailureCase& c : cases)
        EXPECT_EQ("Cannot connect to /dev/ttyACM0: " + openFailureCause({c.err, std::strerror(c.err)}, {}), c.expect)
            << c.err;
}

// Where the package's rule is installed, a permission refusal says how it
// gives access instead of sending the user to set one up.
TEST(OpenFailureLine, PermissionHintNamesAnInstalledRule) {
#ifdef _WIN32
    GTEST_SKIP() << "udev and the dialout group are Linux's";
#endif
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "tarnlink_rules_" + std::to_string(getpid());
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string without = openFailureCause({EACCES, std::strerror(EACCES)}, {folder});
    EXPECT_NE(without.find("or add a udev rule for 0483:A26A"), std::string::npos) << without;
    std::ofstream(folder + "/70-kolt4.rules") << "# rule\n";
    // The first folder does not exist and has to be passed over, so that the rule in the second is
    // still found.
    const std::string with = openFailureCause({EACCES, std::strerror(EACCES)}, {"/nonexistent", folder});
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(with.rfind("no permission to open the port; the installed udev rule (70-kolt4.rules)", 0), 0u) << with;
    EXPECT_NE(with.find("unplug the device and plug it in again"), std::string::npos) << with;
    // An installed rule changes the wording for a permission refusal only; a busy port reads the
    // same with or without it.
    EXPECT_EQ(openFailureCause({EBUSY, std::strerror(EBUSY)}, {folder}), "the port is busy (another program holds it)");
    std::filesystem::remove_all(folder);
}

TEST(IsHangup, EndOfDataOnReadAndTheGoneErrors) {
    struct Case {
        IoResult r;
        bool isRead;
        bool hangup;
    };
    // Zero bytes without an error is end of data for a read, but no hang-up for a write. EIO and
    // ENXIO mean the device has gone, whereas ERR_CLOSED comes from closing the port on this side
    // and EAGAIN only means not now.
    const Case cases[] = {
        {{0, {}}, true, true},
        {{0, {}}, false, false},
        {{3, {}}, true, false},
        {{0, {EIO, "x"}}, true, true},
        {{0, {ENXIO, "x"}}, false, true},
        {{0, {ERR_CLOSED, "x"}}, true, false},
        {{0, {EAGAIN, "x"}}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHangup(c.r, c.isRead), c.hangup) << c.r.count << " " << c.r.status.err << " " << c.isRead;
}

}  // namespace
}  // namespace tarnlink::serial
