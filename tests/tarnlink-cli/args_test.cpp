// The command line: what is accepted, what is a usage error, and --help.
#include <gtest/gtest.h>

#include "tarnlink-cli/args.h"

namespace tarnlink::cli {
namespace {

using namespace std::chrono_literals;

struct Accepted {
    std::vector<std::string> args;
    Command command;
    std::string port;
    std::chrono::milliseconds timeout;
    bool json, all, keepalive;
};

TEST(ParseArgs, OptionsBeforeOrAfterTheCommand) {
    const Accepted cases[] = {
        {{"temp"}, Command::Temp, "", 2000ms, false, false, false},
        {{"--port", "/dev/ttyACM1", "--timeout", "0.5", "--json", "log"}, Command::Log, "/dev/ttyACM1", 500ms,
         true, false, false},
        {{"reset", "--port=/dev/x", "--timeout=3"}, Command::Reset, "/dev/x", 3000ms, false, false, false},
        {{"power", "--timeout", "0.0001"}, Command::Power, "", 1ms, false, false, false},
        {{"stop"}, Command::Stop, "", 2000ms, false, false, false},
        {{"reinit"}, Command::Reinit, "", 2000ms, false, false, false},
        {{"set-clock"}, Command::SetClock, "", 2000ms, false, false, false},
        {{"list", "--all", "--json"}, Command::List, "", 2000ms, true, true, false},
        {{"--keepalive", "watch"}, Command::Watch, "", 2000ms, false, false, true},
        {{"--timeout", "86400", "temp"}, Command::Temp, "", 86400000ms, false, false, false},
        {{"--timeout", ".25", "--json", "--", "stop"}, Command::Stop, "", 250ms, true, false, false},
    };
    for (const Accepted& c : cases) {
        const ParsedArgs r = parseArgs(c.args);
        ASSERT_TRUE(r.options.has_value()) << c.args[0] << ": " << r.error;
        const Options& o = *r.options;
        EXPECT_EQ(o.command, c.command) << c.args[0];
        EXPECT_EQ(o.port, c.port) << c.args[0];
        EXPECT_EQ(o.timeout, c.timeout) << c.args[0];
        EXPECT_EQ(o.json, c.json) << c.args[0];
        EXPECT_EQ(o.all, c.all) << c.args[0];
        EXPECT_EQ(o.keepalive, c.keepalive) << c.args[0];
    }
}

TEST(ParseArgs, UsageErrorsSayWhat) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no command given"},
        {{"--json"}, "no command given"},
        {{"tmep"}, "unknown argument 'tmep'"},
        {{"temp", "log"}, "one command at a time: log"},
        {{"-x", "temp"}, "unknown argument '-x'"},
        {{"--json=yes", "temp"}, "unknown argument '--json=yes'"},
        {{"temp", "--port"}, "--port needs a path"},
        {{"temp", "--port="}, "--port needs a path"},
        {{"temp", "--timeout"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "0"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "-1"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "2s"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "nan"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "0x10"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", " 1"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1 "}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "+1"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1e3"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1.2.3"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "."}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "86400.5"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--", "--json"}, "one command at a time: --json"},
        {{"--", "--help"}, "unknown argument '--help'"},
        {{"temp", "--all"}, "--all goes with list only"},
        {{"log", "--keepalive"}, "--keepalive goes with watch only"},
    };
    for (const auto& [args, error] : cases) {
        const ParsedArgs r = parseArgs(args);
        EXPECT_FALSE(r.options.has_value()) << error;
        EXPECT_FALSE(r.help);
        EXPECT_EQ(r.error, error);
    }
}

TEST(ParseArgs, HelpWinsAndListsEveryCommandAndStatus) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"temp", "-h"}, {"bogus", "--help"}}) {
        const ParsedArgs r = parseArgs(args);
        EXPECT_TRUE(r.help);
        EXPECT_FALSE(r.options.has_value());
    }
    const ParsedArgs version = parseArgs(std::vector<std::string>{"--json", "--version"});
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.options.has_value());
    const std::string help = usageText();
    for (const Command c : {Command::List, Command::Temp, Command::Log, Command::Reset, Command::Power, Command::Stop,
                            Command::Reinit, Command::SetClock, Command::Watch, Command::Journal, Command::Trend})
        EXPECT_NE(help.find(commandName(c)), std::string::npos) << commandName(c);
    for (const char* status : {"  0  success", "  1  no reply within the timeout", "  2  usage error",
                               "  3  no device, or the port cannot be opened",
                               "  4  the device went away during the command"})
        EXPECT_NE(help.find(status), std::string::npos) << status;
}

}  // namespace
}  // namespace tarnlink::cli
