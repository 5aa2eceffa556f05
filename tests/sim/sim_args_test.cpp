// The simulator's command line: what it starts with, the usage errors, and
// its manual page against its table.
#include <gtest/gtest.h>

#include "man_page_options.h"
#include "sim/args.h"

namespace tarnlink::sim {
namespace {

// Hands argument lists to readSimArgs without starting the program and checks the result it
// returns. With run set, the options, link and serial number hold what to start with; without it,
// status and one of the texts out and err say how to end. The same table of rows, simArgRows, is
// then held against the usage text and the manual page, so an option added in one place and
// forgotten in another fails here.
TEST(SimArgs, StartsWithWhatItIsGiven) {
    const SimArgs none = readSimArgs({});
    ASSERT_TRUE(none.run);
    EXPECT_EQ(none.options.temperature, DEFAULT_TEMPERATURE);
    EXPECT_FALSE(none.options.ramp.has_value());

    // Both ways of giving a value are mixed, as the next argument and after '='. 0x0BB8 is 3000.
    const SimArgs a = readSimArgs({"--temp", "0x0BB8", "--split", "--join", "--silent", "--pty-link=/tmp/k", "--serial",
                                   "SN1", "--ramp", "2900:3100:1.5"});
    ASSERT_TRUE(a.run) << a.err;
    EXPECT_EQ(a.options.temperature, 3000);
    EXPECT_TRUE(a.options.split && a.options.join && a.options.silent);
    EXPECT_EQ(a.link, "/tmp/k");
    EXPECT_EQ(a.serialNumber, "SN1");
    ASSERT_TRUE(a.options.ramp.has_value());
    EXPECT_EQ(a.options.ramp->from, 2900);
    EXPECT_EQ(a.options.ramp->to, 3100);
    EXPECT_EQ(a.options.ramp->seconds, 1.5);
}

TEST(SimArgs, UsageErrorsEndWithStatus2) {
    const std::string ramp = "--ramp needs FROM:TO:SECONDS (raw values 0 to 65535, seconds up to 31 days)";
    // The first error decides: "--temp=abc" before "--bogus" reports the temperature. A switch
    // such as --split takes no value, so "--split=1" counts as unknown.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"now"}, "unknown argument 'now'"},
        {{"--split=1"}, "unknown argument '--split=1'"},
        {{"--temp"}, "--temp needs a number from 0 to 65535"},
        {{"--temp", "70000"}, "--temp needs a number from 0 to 65535"},
        {{"--temp=abc", "--bogus"}, "--temp needs a number from 0 to 65535"},
        {{"--ramp"}, ramp},
        {{"--ramp", "2900:3100"}, ramp},
        {{"--ramp", "2900:3100:-5"}, ramp},
        {{"--ramp", "2900:3100:5:"}, ramp},
        {{"--pty-link"}, "--pty-link needs a value"},
        {{"--serial"}, "--serial needs a value"},
    };
    for (const auto& [args, why] : cases) {
        const SimArgs a = readSimArgs(args);
        EXPECT_FALSE(a.run) << why;
        EXPECT_EQ(a.status, 2) << why;
        EXPECT_EQ(a.out, "") << why;
        EXPECT_EQ(a.err, "kolt4sim: " + why + " (kolt4sim --help lists the options)\n");
    }
}

TEST(SimArgs, HelpAndVersionWinWhereverTheyStand) {
    // Help is given even after an argument that would be an error by itself, with status 0 and the
    // usage text in out.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--temp", "70000", "--help"}, {"--bogus", "-h"}}) {
        const SimArgs a = readSimArgs(args);
        EXPECT_FALSE(a.run);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, simUsageText()) << ::testing::PrintToString(args);
    }
    // With both present and --version first, the version is printed and not the help.
    const SimArgs version = readSimArgs({"--split", "--version", "--help"});
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.out.rfind("kolt4sim ", 0), 0u) << version.out;
    const std::string usage = simUsageText();
    for (const auto& row : simArgRows()) EXPECT_NE(usage.find(row.name), std::string::npos) << row.name;
}

// The manual page's OPTIONS describe exactly the table's options.
TEST(SimArgs, ManPageDescribesEveryOptionAndNoOther) {
    const std::set<std::string> page = options::manPageOptions(KOLT4SIM_MAN_PAGE);
    // An empty set points to a page that could not be read or parsed, so its path is shown before
    // the comparison.
    ASSERT_FALSE(page.empty()) << KOLT4SIM_MAN_PAGE;
    EXPECT_EQ(page, options::tableOptions(simArgRows()));
}

}  // namespace
}  // namespace tarnlink::sim
