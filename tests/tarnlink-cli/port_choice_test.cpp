// Port choice: --port, then the window's remembered port, then the only
// device port, against a listing test double and a preferences file.
#include <gtest/gtest.h>

#include "prefs/prefs.h"
#include "scratch_dir.h"
#include "tarnlink-cli/port_choice.h"

namespace tarnlink::cli {
namespace {

using serial::PortInfo;

// Runs choosePort over a table of cases, each giving the --port value, the preferences text and
// the listing it would see. The listing is passed as a callback, so a case can also check whether
// the ports were enumerated at all. The three helpers build ports that differ in what the choice
// looks at: a USB port with the KOLT-4's ids, a USB port with other ids, and a port that isn't
// USB. One parameterised test body compares the path, report and notice, then checks that the
// preferences on disk are untouched.
PortInfo device(std::string path) { return {std::move(path), true, "0483", "A26A", "K4-0001"}; }
PortInfo other(std::string path) { return {std::move(path), true, "0403", "6001", ""}; }
PortInfo plain(std::string path) { return {std::move(path), false, "0000", "0000", ""}; }

struct ChoiceCase {
    const char* name;
    std::string given;
    const char* prefs;  // the file's text; nullptr: no file
    serial::ListResult listed;
    std::string chosen;
    // Lines explaining why no port was chosen; empty whenever `chosen` is set. A passed-over
    // preferences file is not told here but in the notice, since the choice can still succeed.
    std::vector<std::string> report;
    // False when --port or the remembered port settles the choice, as the ports need not be
    // enumerated then.
    bool listingAsked;
    std::string noticeCause = "";  // why the window's file was passed over, after its name
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PortChoiceTest : public testing::TestWithParam<ChoiceCase> {
protected:
    test::ScratchDir dir;
    // Built from `dir`, so it must be declared after it. Neither the file nor its folders exist
    // until a case writes them.
    std::filesystem::path file = dir.path() / "tarnlink" / APP_ID / "preferences.json";
};

TEST_P(PortChoiceTest, ChoosesInOrder) {
    const ChoiceCase& c = GetParam();
    if (c.prefs != nullptr) test::writeFile(file, c.prefs);
    bool asked = false;
    // The callback records that it was called and returns the case's listing, so no real port of
    // the machine can affect the result.
    const PortChoice choice = choosePort(c.given, file, [&] {
        asked = true;
        return c.listed;
    });
    EXPECT_EQ(choice.path, c.chosen);
    // A choice is good exactly when it has a path; callers may test either one.
    EXPECT_EQ(choice.ok(), !c.chosen.empty());
    EXPECT_EQ(choice.report, c.report);
    EXPECT_EQ(asked, c.listingAsked);
    // The notice names the full path, which differs from run to run with the scratch folder, so
    // the table holds just the part after it.
    EXPECT_EQ(choice.notice,
              c.noticeCause.empty() ? "" : "Ignoring the window's preferences: " + file.string() + " " + c.noticeCause);
    // The window's file is read, never written or created.
    if (c.prefs != nullptr) EXPECT_EQ(test::readFile(file), c.prefs);
    else EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// The device stands between two ports that must be passed over, so taking the first or the last
// entry would fail. The empty second member means the listing succeeded.
const serial::ListResult ONE_DEVICE{{plain("/dev/ttyS0"), device("/dev/ttyACM3"), other("/dev/ttyUSB0")}, {}};

// Neither /dev/ttyACM9 nor /dev/ttyACM1 is in ONE_DEVICE, which shows that a given or remembered
// port is taken without checking it against the listing. The malformed text {"Port": has eight
// characters, so the parser reports column 9, where it ran out of input. A listing error is
// reported by itself, not as "no KOLT-4 found". Case names become test names and so may hold just
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortChoiceTest,
    testing::Values(
        ChoiceCase{"GivenWins", "/dev/ttyACM9", "{\"Port\":\"/dev/ttyACM1\"}", ONE_DEVICE, "/dev/ttyACM9", {}, false},
        ChoiceCase{"RememberedBeforeListing",
                   "",
                   "{\"Port\":\"/dev/ttyACM1\",\"Theme\":\"Dark\"}\n",
                   ONE_DEVICE,
                   "/dev/ttyACM1",
                   {},
                   false},
        ChoiceCase{"TheOnlyDevicePort", "", nullptr, ONE_DEVICE, "/dev/ttyACM3", {}, true},
        ChoiceCase{"EmptyRememberedPortIsNone", "", "{\"Port\":\"\"}", ONE_DEVICE, "/dev/ttyACM3", {}, true},
        ChoiceCase{"MalformedFileIsNoneAndSaid",
                   "",
                   "{\"Port\":",
                   ONE_DEVICE,
                   "/dev/ttyACM3",
                   {},
                   true,
                   "is not valid JSON (line 1, column 9)"},
        ChoiceCase{"LowerCaseProduct",
                   "",
                   nullptr,
                   {{{"/dev/ttyACM4", true, "0483", "a26a", ""}}, {}},
                   "/dev/ttyACM4",
                   {},
                   true},
        ChoiceCase{"NoDeviceListsThePorts",
                   "",
                   nullptr,
                   {{plain("/dev/ttyS0"), other("/dev/ttyUSB0")}, {}},
                   "",
                   {"No KOLT-4 found (USB 0483:A26A); the serial ports are:", "  /dev/ttyS0", "  /dev/ttyUSB0"},
                   true},
        ChoiceCase{"NoPortsAtAll",
                   "",
                   nullptr,
                   {{}, {}},
                   "",
                   {"No KOLT-4 found (USB 0483:A26A); no serial ports at all"},
                   true},
        ChoiceCase{"SeveralDevicesListThem",
                   "",
                   nullptr,
                   {{device("/dev/ttyACM0"), plain("/dev/ttyS0"), device("/dev/ttyACM1")}, {}},
                   "",
                   {"Several KOLT-4 ports found; pick one with --port:", "  /dev/ttyACM0", "  /dev/ttyACM1"},
                   true},
        ChoiceCase{"ListingFails",
                   "",
                   nullptr,
                   {{}, {5, "Error while enumerating serial ports: gone"}},
                   "",
                   {"Error while enumerating serial ports: gone"},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink::cli
