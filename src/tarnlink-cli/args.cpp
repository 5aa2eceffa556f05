#include "tarnlink-cli/args.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "tarnlink-cli/journal_query.h"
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
    {"journal", Command::Journal}, {"trend", Command::Trend},
};

constexpr const char* KINDS[] = {"sent", "reply", "link", "journal"};

// "sent,reply": known kinds, none twice; nothing for anything else.
std::optional<std::vector<std::string>> parseKinds(const std::string& text) {
    std::vector<std::string> kinds;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string k = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool known = false;
        for (const char* name : KINDS) known = known || k == name;
        if (!known || std::find(kinds.begin(), kinds.end(), k) != kinds.end()) return std::nullopt;
        kinds.push_back(k);
        if (end == std::string::npos) return kinds;
        start = end + 1;
    }
}

// Longest wait accepted: a day, far beyond any reply, and safe for the clocks.
constexpr double MAX_TIMEOUT_S = 86400;
constexpr const char* TIMEOUT_NEEDS = "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5";

// Plain decimal seconds ("2", "0.5", ".5"), more than 0 and at most the cap:
// no sign, exponent, hex or spaces, which strtod alone would take.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
    const bool plain = !text.empty() && text != "." && text.find_first_not_of("0123456789.") == std::string::npos &&
                       text.find('.') == text.rfind('.');
    if (!plain) return std::nullopt;
    const double s = std::strtod(text.c_str(), nullptr);
    if (s <= 0 || s > MAX_TIMEOUT_S) return std::nullopt;
    const auto ms = static_cast<long long>(std::ceil(s * 1000));
    return std::chrono::milliseconds(ms);
}

constexpr const char* EVERY_NEEDS = "--every needs a plain number of seconds from 0.1 to 86400, e.g. 2 or 0.5";

// A count of readings: plain digits, 1 to a billion.
std::optional<unsigned long> parseCount(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const unsigned long n = std::stoul(text);
    if (n < 1 || n > 1000000000ul) return std::nullopt;
    return n;
}

ParsedArgs fail(std::string error) {
    ParsedArgs r;
    r.error = std::move(error);
    return r;
}

ParsedArgs parseWords(std::span<const std::string> args);

}  // namespace

const char* commandName(Command command) {
    for (const Named& n : COMMANDS)
        if (n.command == command) return n.name;
    return "";
}

ParsedArgs parseArgs(std::span<const std::string> args) {
    ParsedArgs r = parseWords(args);
    // A usage error is reported as JSON too when --json stands among the options.
    for (const std::string& a : args) {
        if (a == "--") break;
        r.json = r.json || a == "--json";
    }
    return r;
}

namespace {

ParsedArgs parseWords(std::span<const std::string> args) {
    // Help and version win wherever they stand, even beside a mistake, up to
    // the "--" that ends the options.
    for (const std::string& a : args) {
        if (a == "--") break;
        ParsedArgs r;
        r.help = a == "-h" || a == "--help";
        r.version = a == "--version";
        if (r.help || r.version) return r;
    }
    Options o;
    std::optional<Command> command;
    std::vector<std::string> queryOnly;    // options given that go with journal and trend alone
    std::vector<std::string> journalOnly;  // and those for journal alone
    bool formatGiven = false;
    bool countGiven = false;
    bool optionsEnded = false;  // after "--", every word is the command
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "--" || a.rfind("-", 0) != 0) {
            if (!optionsEnded && a == "--") {
                optionsEnded = true;
                continue;
            }
            if (command) return fail("one command at a time: " + a);
            for (const Named& n : COMMANDS)
                if (a == n.name) command = n.command;
            if (!command) return fail("unknown argument '" + a + "'");
            continue;
        }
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
        } else if (name == "--no-journal" && !value) {
            o.noJournal = true;
        } else if (name == "--since" || name == "--until") {
            const std::optional<std::string> text = takeValue();
            if (!text || !parseWhen(*text, journal::Clock::now()))
                return fail(name + " needs a date (2026-12-15), a date and time (2026-12-15T10:04) or an age (2h, 3d)");
            (name == "--since" ? o.since : o.until) = *text;
            queryOnly.push_back(name);
        } else if (name == "--device") {
            const std::optional<std::string> text = takeValue();
            if (!text || text->empty()) return fail("--device needs a USB serial number or a port path");
            o.device = *text;
            queryOnly.push_back(name);
        } else if (name == "--kind") {
            const std::optional<std::string> text = takeValue();
            const auto kinds = text ? parseKinds(*text) : std::nullopt;
            if (!kinds) return fail("--kind needs kinds separated by commas: sent, reply, link, journal");
            o.kinds = *kinds;
            journalOnly.push_back(name);
        } else if (name == "--format") {
            const std::optional<std::string> text = takeValue();
            if (text == "text") o.format = JournalFormat::Text;
            else if (text == "json") o.format = JournalFormat::Json;
            else if (text == "csv") o.format = JournalFormat::Csv;
            else return fail("--format needs text, json or csv");
            formatGiven = true;
            queryOnly.push_back(name);
        } else if (name == "--every") {
            const std::optional<std::string> text = takeValue();
            const auto interval = text ? parseSeconds(*text) : std::nullopt;
            if (!interval || *interval < MIN_EVERY) return fail(EVERY_NEEDS);
            o.every = *interval;
        } else if (name == "--count") {
            const std::optional<std::string> text = takeValue();
            const auto n = text ? parseCount(*text) : std::nullopt;
            if (!n) return fail("--count needs a whole number from 1 to 1000000000");
            o.count = *n;
            countGiven = true;
        } else if (name == "--port") {
            const std::optional<std::string> path = takeValue();
            if (!path || path->empty()) return fail("--port needs a path");
            o.port = *path;
        } else if (name == "--timeout") {
            const std::optional<std::string> text = takeValue();
            const auto limit = text ? parseSeconds(*text) : std::nullopt;
            if (!limit) return fail(TIMEOUT_NEEDS);
            o.timeout = *limit;
        } else {
            return fail("unknown argument '" + a + "'");
        }
    }
    if (!command) return fail("no command given");
    o.command = *command;
    if (o.all && o.command != Command::List) return fail("--all goes with list only");
    if (o.keepalive && o.command != Command::Watch) return fail("--keepalive goes with watch only");
    if (!journalOnly.empty() && o.command != Command::Journal) return fail(journalOnly.front() + " goes with journal only");
    if (!queryOnly.empty() && o.command != Command::Journal && o.command != Command::Trend)
        return fail(queryOnly.front() + " goes with journal and trend only");
    if (o.every.count() > 0 && o.command != Command::Temp) return fail("--every goes with temp only");
    if (countGiven && o.every.count() == 0) return fail("--count goes with temp --every only");
    // --json asks journal for the records as stored, as --format json does;
    // trend prints csv unless asked for json.
    if (o.command == Command::Journal && o.json && !formatGiven) o.format = JournalFormat::Json;
    if (o.command == Command::Trend) {
        if (formatGiven && o.format == JournalFormat::Text) return fail("trend's --format needs csv or json");
        if (!formatGiven) o.format = o.json ? JournalFormat::Json : JournalFormat::Csv;
    }
    ParsedArgs r;
    r.options = o;
    return r;
}

}  // namespace

const char* usageText() {
    return "usage: tarnlink-cli [--port PATH] [--timeout SECONDS] [--json] [--no-journal] COMMAND\n"
           "\n"
           "Runs one command of the KOLT-4 test device (USB 0483:A26A) and prints its reply\n"
           "as the tarnlink window's panel shows it.\n"
           "\n"
           "commands:\n"
           "  list [--all]         the device's ports, one per line; --all: every serial port\n"
           "                       with its USB identity\n"
           "  temp [--every SECONDS [--count N]]\n"
           "                       the temperature; --every: one reading every SECONDS (0.1 or\n"
           "                       more) until Ctrl-C, or N requests with --count; a missed reply\n"
           "                       is a line on standard error and sampling goes on\n"
           "  log                  the event log\n"
           "  reset, power         start the reset or power test; tells whether the device\n"
           "                       answered before its port went away\n"
           "  stop, reinit         stop the timer; re-initialise the device\n"
           "  set-clock            set the device's clock to this computer's time; prints nothing\n"
           "  watch [--keepalive]  keep-alive every 3 s, clock-set every 300 s, every reply as it\n"
           "                       arrives, until Ctrl-C; --keepalive also prints keep-alive answers\n"
           "  journal [--since WHEN] [--until WHEN] [--device SERIAL|PATH] [--kind KINDS]\n"
           "          [--format text|json|csv]\n"
           "                       what the window and tarnlink-cli sent, received and saw of\n"
           "                       the link, oldest first; WHEN: 2026-12-15, 2026-12-15T10:04\n"
           "                       or an age (30m, 2h, 3d); KINDS: sent,reply,link,journal\n"
           "  trend [--since WHEN] [--until WHEN] [--device SERIAL|PATH] [--format csv|json]\n"
           "                       the temperature readings in the journal, oldest first:\n"
           "                       CSV (time,celsius,port,serial; celsius empty where the\n"
           "                       device reported out of range) or one JSON object per line\n"
           "\n"
           "options:\n"
           "  --port PATH          the port; default: the one the tarnlink window remembers,\n"
           "                       else the only KOLT-4 port present\n"
           "  --timeout SECONDS    how long to wait for the device (default 2; for each reading\n"
           "                       of temp --every; not for watch)\n"
           "  --json               one JSON object per line\n"
           "  --no-journal         record nothing of this run in the journal\n"
           "  --version            the version\n"
           "  -h, --help           this text\n"
           "\n"
           "exit status:\n"
           "  0  success (journal, trend: records found; temp --every: a reading came, or\n"
           "     Ctrl-C ended it)\n"
           "  1  no reply within the timeout (journal, trend: no records)\n"
           "  2  usage error\n"
           "  3  no device, or the port cannot be opened (the cause on standard error)\n"
           "  4  the device went away during the command\n";
}

std::string versionLine() { return std::string("tarnlink-cli ") + VERSION; }

}  // namespace tarnlink::cli
