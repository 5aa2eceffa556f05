// The line a front end prints when a port does not open, in Windows' words,
// and the Windows error codes as the errno meanings the callers test.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "serial/device.h"
#include "serial/win32_status.h"

namespace tarnlink::serial {
namespace {

using win32::During;

// Checks how Windows error codes become a Status, and from there the line shown to the user or the
// verdict that the device has gone. The conversion takes the phase along with the code, because
// one code can mean two things: ERROR_ACCESS_DENIED is a busy port during Open but a lost device
// during Io. The last test covers the conversion between UTF-8 and UTF-16.
TEST(OpenFailureLineWin32, NamesThePortAndTheCauseInWindowsWords) {
    const struct {
        unsigned long code;
        const char* line;
    } cases[] = {
        {ERROR_ACCESS_DENIED, "Cannot connect to COM7: in use by another program"},
        {ERROR_SHARING_VIOLATION, "Cannot connect to COM7: in use by another program"},
        {ERROR_FILE_NOT_FOUND, "Cannot connect to COM7: no such port"},
        {ERROR_PATH_NOT_FOUND, "Cannot connect to COM7: no such port"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openFailureLine("COM7", win32::statusFor(c.code, During::Open)), c.line) << c.code;
    // Anything else keeps the system's own text.
    const Status other = win32::statusFor(ERROR_NOT_ENOUGH_MEMORY, During::Open);
    // A code without wording of its own passes the system's text through. System messages usually
    // end in a line break, which must be gone so that the text fits on one line.
    EXPECT_EQ(openFailureCause(other), other.text);
    EXPECT_FALSE(other.text.empty());
    EXPECT_NE(other.text.back(), '\n');
}

TEST(Win32Status, EveryWayADeviceGoesAwayDuringIoIsAHangUp) {
    const unsigned long gone[] = {ERROR_BROKEN_PIPE, ERROR_OPERATION_ABORTED,    ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND,
                                  ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_NOT_READY};
    for (unsigned long code : gone) {
        const IoResult r{0, win32::statusFor(code, During::Io)};
        EXPECT_TRUE(isHangup(r, true)) << code << " " << r.status.text;
        EXPECT_TRUE(isHangup(r, false)) << code;
    }
    // A rejected parameter is a failed call, not a lost device, so it must not count as a hang-up.
    EXPECT_FALSE(isHangup({0, win32::statusFor(ERROR_INVALID_PARAMETER, During::Io)}, false));
    EXPECT_EQ(win32::errnoFor(ERROR_FILE_NOT_FOUND, During::Open), ENOENT);
    EXPECT_EQ(win32::errnoFor(ERROR_ACCESS_DENIED, During::Open), EBUSY);
}

TEST(Win32Status, TextsRoundTripThroughUtf16) {
    const std::string text = "COM7 \xC3\xA4\xE2\x82\xAC";  // ä €
    EXPECT_EQ(win32::utf8(win32::wide(text)), text);
    // Five units for "COM7 " and one each for the last two characters, although those take two and
    // three bytes in UTF-8.
    EXPECT_EQ(win32::wide(text).size(), 7u);
    EXPECT_TRUE(win32::wide("").empty());
}

}  // namespace
}  // namespace tarnlink::serial
