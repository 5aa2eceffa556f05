// The shared parser on a small table of its own: both forms of a value,
// operands and "--", --help and --version winning, errors in the order the
// words stand, and the "goes with" checks.
#include <gtest/gtest.h>

#include "options/help_text.h"
#include "options/parse.h"

namespace tarnlink::options {
namespace {

struct Toy {
    std::string port;
    bool flag = false;
    std::vector<std::string> operands;
};

// A taker returns the error text, or an empty string once the value is stored. An empty value is
// refused before port is touched.
std::string takePort(Toy& t, const std::string& v) {
    if (v.empty()) return "--port needs a path";
    t.port = v;
    return "";
}

// Ignores its value: the row names none, and the cases expect "--flag=1" to be an unknown
// argument.
std::string takeFlag(Toy& t, const std::string&) {
    t.flag = true;
    return "";
}

// --version and --help have no taker: the cases expect parse() to hand them back as the ending
// instead. The order of the rows is also the order of the help text checked below.
constexpr Row<Toy> ROWS[] = {
    {"--port", "-p", "PATH", "", nullptr, "the port", takePort},
    {"--flag", nullptr, nullptr, "", nullptr, "a flag", takeFlag},
    {"--version", nullptr, nullptr, "", nullptr, "the version", nullptr},
    {"--help", "-h", nullptr, "", nullptr, "this text", nullptr},
};

struct Case {
    std::vector<std::string> args;
    bool operands;       // the program takes operands
    std::string ending;  // "--help" or "--version" answered
    std::string error;
    std::string port;  // taken when there is neither
    bool flag;
    std::string operandList;  // the operands, joined by ","
};

TEST(OptionParser, ReadsTheWordsInOrder) {
    // A value may look like an option, so "-p --flag" gives the port "--flag" and leaves the flag
    // unset; yet "--port -h" is a call for help. "--port=/dev/x=y" splits at the first "=". For a
    // program with operands the words after "--" are operands, so "--help" there is no longer an
    // ending.
    const Case cases[] = {
        {{"--port", "/dev/x", "--flag"}, false, "", "", "/dev/x", true, ""},
        {{"--port=/dev/x=y"}, false, "", "", "/dev/x=y", false, ""},
        {{"-p", "--flag"}, false, "", "", "--flag", false, ""},
        {{"--port"}, false, "", "--port needs a path", "", false, ""},
        {{"--port="}, false, "", "--port needs a path", "", false, ""},
        {{"--flag=1"}, false, "", "unknown argument '--flag=1'", "", false, ""},
        {{"-"}, false, "", "unknown argument '-'", "", false, ""},
        {{"now"}, false, "", "unknown argument 'now'", "", false, ""},
        {{"--"}, false, "", "unknown argument '--'", "", false, ""},
        {{"--", "--flag"}, true, "", "", "", false, "--flag"},
        {{"a", "--flag", "b"}, true, "", "", "", true, "a,b"},
        // The first mistake in the words' order is the one reported.
        {{"--port=", "--bogus"}, false, "", "--port needs a path", "", false, ""},
        {{"--bogus", "--port="}, false, "", "unknown argument '--bogus'", "", false, ""},
        {{"bad", "--bogus"}, true, "", "no such operand: bad", "", false, ""},
        // --help and --version win wherever they stand, the first of them.
        {{"--bogus", "--version", "--help"}, false, "--version", "", "", false, ""},
        {{"--port", "-h"}, false, "--help", "", "", false, ""},
        {{"now", "--", "--help"}, false, "--help", "", "", false, ""},
        {{"now", "--", "--help"}, true, "", "", "", false, "now,--help"},
        {{"--help=1"}, false, "", "unknown argument '--help=1'", "", false, ""},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.args) + (c.operands ? " with operands" : "");
        Toy toy;
        // Refuses the word "bad" so that an operand's error can be ordered against an option's.
        const OperandTaker operand = [&toy](const std::string& word) -> std::string {
            if (word == "bad") return "no such operand: " + word;
            toy.operands.push_back(word);
            return "";
        };
        // A null taker tells parse() that the program has no operands, which turns "now" and "--"
        // into errors.
        const Outcome out = parse(std::span<const Row<Toy>>(ROWS), c.args, toy, c.operands ? operand : nullptr);
        EXPECT_EQ(out.ending ? out.ending : "", c.ending) << what;
        EXPECT_EQ(out.error, c.error) << what;
        // What toy holds after an ending or an error is left open, so it is not compared.
        if (!c.ending.empty() || !c.error.empty()) continue;
        EXPECT_EQ(toy.port, c.port) << what;
        EXPECT_EQ(toy.flag, c.flag) << what;
        std::string operands;
        for (const std::string& o : toy.operands) operands += (operands.empty() ? "" : ",") + o;
        EXPECT_EQ(operands, c.operandList) << what;
    }
}

TEST(OptionParser, ChecksWhatGoesWithWhat) {
    // The fourth member lists the commands an option goes with, split by spaces, and an empty list
    // sets no limit; the fifth names another option that must be given too. An option may have
    // several rows: --format fits journal by one and trend by the other.
    const Option rows[] = {
        {"--all", nullptr, nullptr, "list", nullptr, nullptr, true},
        {"--every", nullptr, "S", "temp", nullptr, nullptr, true},
        {"--count", nullptr, "N", "temp", "--every", nullptr, true},
        {"--since", nullptr, "WHEN", "journal trend", nullptr, nullptr, true},
        {"--format", nullptr, "F", "journal", nullptr, nullptr, true},
        {"--format", nullptr, "F", "trend", nullptr, nullptr, true},
        {"--json", nullptr, nullptr, "", nullptr, "json", true},
    };
    // "log" with --format matches neither of its rows, and the message joins the commands of both.
    // An empty string means no complaint.
    const std::tuple<std::string, std::vector<std::string>, std::string> cases[] = {
        {"list", {"--all", "--json"}, ""},
        {"temp", {"--all"}, "--all goes with list only"},
        {"temp", {"--every", "--count"}, ""},
        {"temp", {"--count"}, "--count goes with temp --every only"},
        {"log", {"--since"}, "--since goes with journal and trend only"},
        {"trend", {"--format"}, ""},
        {"log", {"--format"}, "--format goes with journal and trend only"},
        // In the table's order, whatever the order given.
        {"log", {"--since", "--all"}, "--all goes with list only"},
    };
    for (const auto& [command, given, error] : cases)
        EXPECT_EQ(checkGoesWith(rows, command, given), error) << command << " " << ::testing::PrintToString(given);
}

TEST(OptionParser, HelpPiecesFromTheTable) {
    const std::vector<Option> rows = optionsOf(std::span<const Row<Toy>>(ROWS));
    EXPECT_EQ(usageOptions(rows), "[--port PATH] [--flag]");
    EXPECT_EQ(usageEndings(rows), "--version | --help");
    // The help text starts at column 14. "  -h, --help" is 12 characters and leaves two spaces
    // before the text; "  -p, --port PATH" is 17, so its text moves to the next line.
    EXPECT_EQ(optionsSection(rows, {14, 40}),
              "  -p, --port PATH\n"
              "              the port\n"
              "  --flag      a flag\n"
              "  --version   the version\n"
              "  -h, --help  this text\n");
    // With text from column 8 and a width of 20, "one two" ends at 15 and " three" would reach 21,
    // so the line breaks there.
    EXPECT_EQ(helpEntry("  --x", "one two three four five six", {8, 20}),
              "  --x   one two\n"
              "        three four\n"
              "        five six\n");
}

}  // namespace
}  // namespace tarnlink::options
