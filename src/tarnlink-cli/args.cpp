#include "tarnlink-cli/args.h"

#include <cmath>
#include <cstdlib>

#include "version.h"

namespace tarnlink::cli {
namespace {

struct Named {
    const char* name;
    Command command;
};

constexpr Named COMMANDS[] = {
    {"list", Command::List},   {"temp", Command::Temp},     {"log", Command::Log},
    {"reset", Command::Reset}, {"power", Command::Power},   {"stop", Command::Stop},
    {"reinit", Command::Reinit}, {"set-clock", Command::SetClock}, {"watch", Command::Watch},
};

// Longest wait accepted: a day, far beyond any reply, and safe for the clocks.
constexpr double MAX_TIMEOUT_S = 86400;

// Decimal seconds, more than 0, e.g. "2" or "0.5".
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(s) || s <= 0 || s > MAX_TIMEOUT_S) return std::nullopt;
    const auto ms = static_cast<long long>(std::ceil(s * 1000));
    return std::chrono::milliseconds(ms);
}

ParsedArgs fail(std::string error) {
    ParsedArgs r;
    r.error = std::move(error);
    return r;
}

}  // namespace

const char* commandName(Command command) {
    for (const Named& n : COMMANDS)
        if (n.command == command) return n.name;
    return "";
}

ParsedArgs parseArgs(std::span<const std::string> args) {
    // Help and version win wherever they stand, even beside a mistake.
    for (const std::string& a : args) {
        ParsedArgs r;
        r.help = a == "-h" || a == "--help";
        r.version = a == "--version";
        if (r.help || r.version) return r;
    }
    Options o;
    std::optional<Command> command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--port=PATH" and "--port PATH" alike.
        std::string name = a;
        std::optional<std::string> value;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            value = a.substr(a.find('=') + 1);
        }
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (name == "--json" && !value) {
            o.json = true;
        } else if (name == "--all" && !value) {
            o.all = true;
        } else if (name == "--keepalive" && !value) {
            o.keepalive = true;
        } else if (name == "--port") {
            const std::optional<std::string> path = takeValue();
            if (!path || path->empty()) return fail("--port needs a path");
            o.port = *path;
        } else if (name == "--timeout") {
            const std::optional<std::string> text = takeValue();
            const auto limit = text ? parseSeconds(*text) : std::nullopt;
            if (!limit) return fail("--timeout needs a number of seconds above 0, e.g. 2 or 0.5");
            o.timeout = *limit;
        } else if (a.rfind("-", 0) == 0) {
            return fail("unknown option: " + a);
        } else if (command) {
            return fail("one command at a time: " + a);
        } else {
            for (const Named& n : COMMANDS)
                if (a == n.name) command = n.command;
            if (!command) return fail("unknown command: " + a);
        }
    }
    if (!command) return fail("no command given");
    o.command = *command;
    if (o.all && o.command != Command::List) return fail("--all goes with list only");
    if (o.keepalive && o.command != Command::Watch) return fail("--keepalive goes with watch only");
    ParsedArgs r;
    r.options = o;
    return r;
}

const char* usageText() {
    return "usage: tarnlink-cli [--port PATH] [--timeout SECONDS] [--json] COMMAND\n"
           "\n"
           "Runs one command of the KOLT-4 test device (USB 0483:A26A) and prints its reply\n"
           "as the tarnlink window's panel shows it.\n"
           "\n"
           "commands:\n"
           "  list [--all]         the device's ports, one per line; --all: every serial port\n"
           "                       with its USB identity\n"
           "  temp                 the temperature\n"
           "  log                  the event log\n"
           "  reset, power         start the reset or power test; tells whether the device\n"
           "                       answered before its port went away\n"
           "  stop, reinit         stop the timer; re-initialise the device\n"
           "  set-clock            set the device's clock to this computer's time; prints nothing\n"
           "  watch [--keepalive]  keep-alive every 3 s, clock-set every 300 s, every reply as it\n"
           "                       arrives, until Ctrl-C; --keepalive also prints keep-alive answers\n"
           "\n"
           "options:\n"
           "  --port PATH          the port; default: the one the tarnlink window remembers,\n"
           "                       else the only KOLT-4 port present\n"
           "  --timeout SECONDS    how long to wait for the device (default 2; not for watch)\n"
           "  --json               one JSON object per line\n"
           "  --version            the version\n"
           "  -h, --help           this text\n"
           "\n"
           "exit status:\n"
           "  0  success\n"
           "  1  no reply within the timeout\n"
           "  2  usage error\n"
           "  3  no device, or the port cannot be opened (the cause on standard error)\n"
           "  4  the device went away during the command\n";
}

std::string versionLine() { return std::string("tarnlink-cli ") + VERSION; }

}  // namespace tarnlink::cli
