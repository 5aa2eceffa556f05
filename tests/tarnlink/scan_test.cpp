// scan over port lists given by a test double.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "captured_stderr.h"
#include "recording_sink.h"
#include "tarnlink/connection_view.h"

namespace tarnlink {
namespace {

using serial::PortInfo;

struct ScanCase {
    const char* name;
    std::vector<PortInfo> ports;
    std::vector<std::string> kept;
    std::string printed;
};

PortInfo usb(std::string path, std::string vid, std::string pid) { return {std::move(path), true, vid, pid, ""}; }
PortInfo plain(std::string path) { return {std::move(path), false, "0000", "0000", ""}; }

// Standard error's lines less their time stamps, which must be there.
std::string unstamped(const std::string& lines) {
    static const std::regex stamp("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(lines.begin(), lines.end(), stamp), std::sregex_iterator()),
              std::count(lines.begin(), lines.end(), '\n'))
        << lines;
    return std::regex_replace(lines, stamp, "");
}

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, PrintsEveryPortAndKeepsTheDevice) {
    const ScanCase& c = GetParam();
    test::StdoutCapture out;
    std::optional<std::vector<std::string>> kept = scan([&] { return serial::ListResult{c.ports, {}}; });
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, c.kept);
    EXPECT_EQ(out.text(), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ScanTest,
    ::testing::Values(
        ScanCase{"ThreePortsOneDevice",
                 {plain("/dev/ttyS0"), usb("/dev/ttyACM0", "0483", "A26A"), usb("/dev/ttyUSB0", "0403", "6001")},
                 {"/dev/ttyACM0"},
                 "Found port: /dev/ttyS0\nFound port: /dev/ttyACM0\nFound port: /dev/ttyUSB0\n"},
        ScanCase{"OtherProductNotKept", {usb("/dev/ttyACM1", "0483", "A26B")}, {}, "Found port: /dev/ttyACM1\n"},
        ScanCase{"MixedCaseProductNotKept", {usb("/dev/ttyACM2", "0483", "a26A")}, {}, "Found port: /dev/ttyACM2\n"},
        ScanCase{"LowerCaseProductKept",
                 {usb("/dev/ttyACM3", "0483", "a26a")},
                 {"/dev/ttyACM3"},
                 "Found port: /dev/ttyACM3\n"},
        ScanCase{"NotUsbNotKept", {{"/dev/ttyS9", false, "0483", "A26A", ""}}, {}, "Found port: /dev/ttyS9\n"},
        ScanCase{"TwoDevicesInOrder",
                 {usb("/dev/ttyACM5", "0483", "A26A"), usb("/dev/ttyACM4", "0483", "A26A")},
                 {"/dev/ttyACM5", "/dev/ttyACM4"},
                 "Found port: /dev/ttyACM5\nFound port: /dev/ttyACM4\n"},
        ScanCase{"NoPorts", {}, {}, "No serial ports found!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rescans after the first print only what came or went, so a /dev that
// changes every moment does not repeat the whole list each time.
TEST(ScanTest, LaterScansPrintOnlyTheChanges) {
    const PortInfo s0 = plain("/dev/ttyS0"), acm0 = usb("/dev/ttyACM0", "0483", "A26A"),
                   acm1 = usb("/dev/ttyACM1", "0483", "A26A");
    struct Step {
        std::vector<PortInfo> ports;
        std::string printed;
    };
    const Step steps[] = {
        {{s0, acm0}, "Found port: /dev/ttyS0\nFound port: /dev/ttyACM0\n"},
        {{s0, acm0}, ""},
        {{s0, acm1}, "Found port: /dev/ttyACM1\nPort gone: /dev/ttyACM0\n"},
        {{}, "Port gone: /dev/ttyS0\nPort gone: /dev/ttyACM1\nNo serial ports found!\n"},
        {{}, ""},
        {{acm0}, "Found port: /dev/ttyACM0\n"},
    };
    ScanMemory memory;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        test::StdoutCapture out;
        scan([&] { return serial::ListResult{steps[i].ports, {}}; }, &memory);
        EXPECT_EQ(out.text(), steps[i].printed) << "step " << i;
    }
}

// A listing that fails never ends the program: it returns nothing, so the
// list shown stays, and says so on standard error once for a run of failures
// (a /dev that changes every moment lists again every moment). A good
// listing ends the run; the next failure is said again.
TEST(ScanTest, FailuresPrintOneLinePerRunAndKeepNothing) {
    const PortInfo acm0 = usb("/dev/ttyACM0", "0483", "A26A");
    const serial::Status broken{5, "Error while enumerating serial ports: no such thing"};
    const std::string line = "Error while enumerating serial ports: no such thing";
    struct Step {
        bool fails;
        std::vector<PortInfo> ports;
        std::string printed, errors;  // errors: the lines less their time stamps
    };
    const Step steps[] = {
        {true, {}, "", line + "\n"}, {true, {}, "", ""}, {false, {acm0}, "Found port: /dev/ttyACM0\n", ""},
        {true, {}, "", line + "\n"}, {true, {}, "", ""}, {true, {}, "", ""},
        {false, {acm0}, "", ""},
    };
    ScanMemory memory;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        test::StdoutCapture out;
        test::captureStderr();
        const std::optional<std::vector<std::string>> kept = scan(
            [&] {
                return s.fails ? serial::ListResult{{}, broken} : serial::ListResult{s.ports, {}};
            },
            &memory);
        EXPECT_EQ(kept.has_value(), !s.fails) << "step " << i;
        EXPECT_EQ(out.text(), s.printed) << "step " << i;
        EXPECT_EQ(unstamped(test::capturedStderr()), s.errors) << "step " << i;
    }
    // Without a memory every failure is said.
    for (int i = 0; i < 2; ++i) {
        test::captureStderr();
        EXPECT_FALSE(scan([&] { return serial::ListResult{{}, broken}; }).has_value());
        EXPECT_EQ(unstamped(test::capturedStderr()), line + "\n");
    }
}

}  // namespace
}  // namespace tarnlink
