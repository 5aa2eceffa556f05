// The window's command line: what starts the monitor, what answers and ends
// it, the usage errors, and its manual page against its table.
#include <gtest/gtest.h>

#include "man_page_options.h"
#include "tarnlink/args.h"
#include "version.h"

namespace tarnlink {
namespace {

// Feeds argument lists to readArgs and checks the outcome it returns, with no window or process
// started. The helper puts the program's name in front, as in a real argv, and passes pointers
// into its own copy of the strings. That copy is gone when the helper returns, so the outcome must
// not point into argv. An outcome either has `run` set, with the journal and port choices, or
// carries a status and the text for stdout or stderr. The last test compares the option table with
// the manual page.
ArgsOutcome read(std::vector<std::string> args) {
    args.insert(args.begin(), "tarnlink");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return readArgs(static_cast<int>(argv.size()), argv.data());
}

TEST(TarnlinkArgs, StartsTheMonitor) {
    // Each row gives the arguments, whether the journal is kept, and the port. In the last row
    // --port takes the next word as its path even though it looks like an option, so the journal
    // stays on.
    const std::tuple<std::vector<std::string>, bool, std::string> cases[] = {
        {{}, true, ""},
        {{"--no-journal"}, false, ""},
        {{"--port", "/tmp/kolt4"}, true, "/tmp/kolt4"},
        {{"--port=/dev/ttyACM0", "--no-journal"}, false, "/dev/ttyACM0"},
        {{"--port", "--no-journal"}, true, "--no-journal"},
    };
    for (const auto& [args, journal, port] : cases) {
        const ArgsOutcome o = read(args);
        ASSERT_TRUE(o.run) << ::testing::PrintToString(args) << ": " << o.err;
        EXPECT_EQ(o.journal, journal) << ::testing::PrintToString(args);
        EXPECT_EQ(o.port, port) << ::testing::PrintToString(args);
    }
}

TEST(TarnlinkArgs, UsageErrorsEndWithStatus2) {
    // A switch takes no value, so "--no-journal=1" is unknown as a whole. "--" has no special
    // meaning here, and an empty path after "--port=" is treated like a missing one. A valid
    // option before the bad word doesn't save the line.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/dev/ttyACM0"}, "unknown argument '/dev/ttyACM0'"},
        {{"--verbose"}, "unknown argument '--verbose'"},
        {{"--no-journal", "now"}, "unknown argument 'now'"},
        {{"--no-journal=1"}, "unknown argument '--no-journal=1'"},
        {{"--"}, "unknown argument '--'"},
        {{"--port"}, "--port needs a path"},
        {{"--port="}, "--port needs a path"},
        {{"--port", "/tmp/kolt4", "--bogus"}, "unknown argument '--bogus'"},
    };
    for (const auto& [args, why] : cases) {
        const ArgsOutcome o = read(args);
        EXPECT_FALSE(o.run) << why;
        EXPECT_EQ(o.status, 2) << why;
        EXPECT_EQ(o.out, "") << why;
        EXPECT_EQ(o.err, "tarnlink: " + why + " (tarnlink --help lists the options)\n");
    }
}

TEST(TarnlinkArgs, HelpAndVersionWinWhereverTheyStand) {
    const std::string version = std::string("tarnlink ") + VERSION + "\n";
    // The flag is true for help and false for the version. With both present the first one wins.
    // "--port --help" shows the help, although --port would take any other word as its path, so
    // these options are found before the rest is judged.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--version"}, false},           {{"--help"}, true},        {{"-h"}, true},
        {{"--version", "--help"}, false}, {{"now", "--help"}, true}, {{"--bogus", "--version"}, false},
        {{"--port", "--help"}, true},     {{"--", "-h"}, true},
    };
    for (const auto& [args, help] : cases) {
        const ArgsOutcome o = read(args);
        EXPECT_FALSE(o.run);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, help ? usageText() : version) << ::testing::PrintToString(args);
        EXPECT_EQ(o.err, "");
    }
    const std::string usage = usageText();
    EXPECT_EQ(usage.rfind("usage: tarnlink [--port PATH] [--no-journal] | --version | --help\n", 0), 0u) << usage;
    // Walks the option table, so an option added there without a mention in the usage text fails
    // here.
    for (const auto& row : argRows()) EXPECT_NE(usage.find(row.name), std::string::npos) << row.name;
    std::size_t longest = 0;
    // Measures each line up to its newline, which is not counted, so a line may fill 80 columns
    // exactly.
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    EXPECT_LE(longest, 80u) << usage;
}

// The manual page's OPTIONS describe exactly the table's options.
TEST(TarnlinkArgs, ManPageDescribesEveryOptionAndNoOther) {
    const std::set<std::string> page = options::manPageOptions(TARNLINK_MAN_PAGE);
    // Stops with the page's path if no options were found there, which is clearer than a
    // comparison with an empty set.
    ASSERT_FALSE(page.empty()) << TARNLINK_MAN_PAGE;
    // Comparing whole sets works both ways: it catches an option missing from the page and one the
    // page describes but the table lacks.
    EXPECT_EQ(page, options::tableOptions(argRows()));
}

}  // namespace
}  // namespace tarnlink
