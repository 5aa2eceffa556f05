/*
 * Defines tarnlink-cli's own commands and its options as tables, checks option values and builds
 * the --help text. Except for --version and --help, an option row ends in the function that takes
 * its value: it stores the value in Options and returns an empty string, or returns a usage error
 * and leaves Options as it was. helpText goes through the same rows, together with the device's
 * command table, so a new row shows up in --help by itself. The exit statuses in it are fixed
 * text.
 */
#include "tarnlink-cli/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "options/help_text.h"
#include "slip/commands.h"
#include "tarnlink-cli/journal_query.h"

namespace tarnlink::cli {
namespace {

// The last field places the entry in --help: true puts it before the device's commands, false
// after them.
constexpr OwnCommand OWN_COMMANDS[] = {
    {Command::List, "list", "the device's ports, one per line; --all: every serial port with its USB identity", true},
    {Command::SetClock, "set-clock", "set the device's clock to this computer's time; prints nothing", false},
    {Command::Watch, "watch",
     "keep-alive every 3 s, clock-set every 300 s, every reply as it arrives, until Ctrl-C; --keepalive also "
     "prints keep-alive answers",
     false},
    {Command::Journal, "journal",
     "what the window and tarnlink-cli sent, received and saw of the link, oldest first; WHEN: 2026-12-15, "
     "2026-12-15T10:04 or an age (30m, 2h, 3d); KINDS: sent,reply,link,journal",
     false},
    {Command::Trend, "trend",
     "the temperature readings in the journal, oldest first: CSV (time,celsius,port,serial; celsius empty where "
     "the device reported out of range) or one JSON object per line",
     false},
};

// These are the names that recordText and csvRow tell records apart by, so a new kind has to be
// added there as well.
constexpr const char* KINDS[] = {"sent", "reply", "link", "journal"};

// "sent,reply": known kinds, none twice; nothing for anything else.
std::optional<std::vector<std::string>> parseKinds(const std::string& text) {
    std::vector<std::string> kinds;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        // After a trailing comma `start` equals the text's size, which substr allows; it gives an
        // empty name. So "sent," and "sent,,reply" are refused, as is an empty text.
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

// Plain decimal seconds ("2", "0.5", ".5"), more than 0 and at most the cap:
// no sign, exponent, hex or spaces, which strtod alone would take.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
    // The last test allows one point at most: find and rfind agree when there is a single point,
    // and also when there is none.
    const bool plain = !text.empty() && text != "." && text.find_first_not_of("0123456789.") == std::string::npos &&
                       text.find('.') == text.rfind('.');
    if (!plain) return std::nullopt;
    const double s = std::strtod(text.c_str(), nullptr);
    // Plain text can still be zero ("0", "0.0") or huge, so the range is checked on the number.
    if (s <= 0 || s > MAX_TIMEOUT_S) return std::nullopt;
    // Rounded up so that a tiny wait does not become 0 ms: "0.0001" is 0.1 ms and gives 1 ms.
    const auto ms = static_cast<long long>(std::ceil(s * 1000));
    return std::chrono::milliseconds(ms);
}

// A count of readings: plain digits, 1 to a billion.
std::optional<unsigned long> parseCount(const std::string& text) {
    // The digits are checked first because std::stoul would also take leading blanks and a minus
    // sign, turning "-1" into a huge number. Leading zeros count towards the ten characters.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long n = std::stoul(text);
    if (n < 1 || n > 1000000000ul) return std::nullopt;
    return n;
}

// An empty path is refused because an empty Options::port means that no port was asked for and one
// is to be chosen.
std::string takePort(Options& o, const std::string& v) {
    if (v.empty()) return "--port needs a path";
    o.port = v;
    return "";
}

std::string takeTimeout(Options& o, const std::string& v) {
    const auto limit = parseSeconds(v);
    if (!limit) return "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5";
    o.timeout = *limit;
    return "";
}

// The options without a value share the signature of the others, so that one table can hold them
// all; the second argument is ignored.
std::string takeJson(Options& o, const std::string&) {
    o.json = true;
    return "";
}

std::string takeNoJournal(Options& o, const std::string&) {
    o.noJournal = true;
    return "";
}

std::string takeAll(Options& o, const std::string&) {
    o.all = true;
    return "";
}

std::string takeEvery(Options& o, const std::string& v) {
    const auto interval = parseSeconds(v);
    // The lower bound also keeps `every` from being 0, which stands for a single reading and makes
    // samples() false.
    if (!interval || *interval < MIN_EVERY)
        return "--every needs a plain number of seconds from 0.1 to 86400, e.g. 2 or 0.5";
    o.every = *interval;
    return "";
}

std::string takeCount(Options& o, const std::string& v) {
    const auto n = parseCount(v);
    // 0 is refused, as in Options it means "until stopped"; leaving --count out is the way to ask
    // for that.
    if (!n) return "--count needs a whole number from 1 to 1000000000";
    o.count = *n;
    return "";
}

std::string takeKeepalive(Options& o, const std::string&) {
    o.keepalive = true;
    return "";
}

std::string takeWhen(std::string& into, const char* name, const std::string& v) {
    // The time worked out here is dropped and the text kept. filterOf resolves it again when the
    // command runs, so that an age such as "2h" in --since and one in --until are counted from the
    // same moment.
    if (!parseWhen(v, journal::Clock::now()))
        return std::string(name) + " needs a date (2026-12-15), a date and time (2026-12-15T10:04) or an age (2h, 3d)";
    into = v;
    return "";
}

std::string takeSince(Options& o, const std::string& v) { return takeWhen(o.since, "--since", v); }
std::string takeUntil(Options& o, const std::string& v) { return takeWhen(o.until, "--until", v); }

std::string takeDevice(Options& o, const std::string& v) {
    if (v.empty()) return "--device needs a USB serial number or a port path";
    o.device = v;
    return "";
}

std::string takeKind(Options& o, const std::string& v) {
    const auto kinds = parseKinds(v);
    if (!kinds) return "--kind needs kinds separated by commas: sent, reply, link, journal";
    // Replaces the whole list; it does not add to kinds set before.
    o.kinds = *kinds;
    return "";
}

std::string takeFormat(Options& o, const std::string& v) {
    if (v == "text") o.format = JournalFormat::Text;
    else if (v == "json") o.format = JournalFormat::Json;
    else if (v == "csv") o.format = JournalFormat::Csv;
    else return "--format needs text, json or csv";
    // Text is also the default, so the value alone cannot tell --format text from no --format at
    // all; this flag can.
    o.formatGiven = true;
    return "";
}

// In --help's order within each command and in the options section.
constexpr OptionRow OPTION_ROWS[] = {
    {"--port", nullptr, "PATH", "", nullptr,
     "the port; default: the one the tarnlink window remembers, else the only KOLT-4 port present", takePort},
    {"--timeout", nullptr, "SECONDS", "", nullptr,
     "how long to wait for the device (default 2; for each reading of temp --every; not for watch)", takeTimeout},
    {"--json", nullptr, nullptr, "", nullptr, "one JSON object per line", takeJson},
    {"--no-journal", nullptr, nullptr, "", nullptr, "record nothing of this run in the journal", takeNoJournal},
    {"--all", nullptr, nullptr, "list", nullptr, nullptr, takeAll},
    {"--every", nullptr, "SECONDS", "temp", nullptr, nullptr, takeEvery},
    {"--count", nullptr, "N", "temp", "--every", nullptr, takeCount},
    {"--keepalive", nullptr, nullptr, "watch", nullptr, nullptr, takeKeepalive},
    {"--since", nullptr, "WHEN", "journal trend", nullptr, nullptr, takeSince},
    {"--until", nullptr, "WHEN", "journal trend", nullptr, nullptr, takeUntil},
    {"--device", nullptr, "SERIAL|PATH", "journal trend", nullptr, nullptr, takeDevice},
    {"--kind", nullptr, "KINDS", "journal", nullptr, nullptr, takeKind},
    {"--format", nullptr, "text|json|csv", "journal", nullptr, nullptr, takeFormat},
    {"--format", nullptr, "csv|json", "trend", nullptr, nullptr, takeFormat},
    // Taken before anything else is parsed, wherever they stand.
    {"--version", nullptr, nullptr, "", nullptr, "the version", nullptr},
    {"--help", "-h", nullptr, "", nullptr, "this text", nullptr},
};

// commandLeft wraps to this width itself, while LAYOUT carries it to the option helpers, so both
// parts of --help follow one number.
constexpr std::size_t WIDTH = 88;             // --help's lines at most
constexpr options::Layout LAYOUT{23, WIDTH};  // descriptions from column 23

// "  journal [--since WHEN] …": the command and the options that go with it,
// wrapped under its first option.
std::string commandLeft(const std::string& name) {
    // Each part is one bracketed option, with the options that depend on it nested inside. --count
    // names --every in `within`, so the outer loop skips it and it appears only inside the
    // brackets of --every.
    std::vector<std::string> parts;
    for (const OptionRow& row : OPTION_ROWS) {
        if (!options::goesWith(row.option(), name) || row.within) continue;
        std::string part = "[" + options::optionText(row.option());
        // One side is made a std::string because both are C strings, and == on those would compare
        // addresses and not text.
        for (const OptionRow& inner : OPTION_ROWS)
            if (inner.within && options::goesWith(inner.option(), name) && std::string(inner.within) == row.name)
                part += " [" + options::optionText(inner.option()) + "]";
        parts.push_back(part + "]");
    }
    // The column of the first option. For "journal" it is 2 + 7 + 1 = 10; a wrapped line starts
    // with 9 blanks, as each part adds one blank in front of itself.
    const std::size_t indent = 2 + name.size() + 1;
    std::string line = "  " + name;
    std::string out;
    for (const std::string& p : parts) {
        // The 1 is the blank before the part. A line of exactly 88 characters still fits. A part
        // is not split, so one that is too long by itself runs past the width.
        if (line.size() + 1 + p.size() > WIDTH) {
            out += line + "\n";
            line = std::string(indent - 1, ' ');
        }
        line += " " + p;
    }
    // The last line has no line feed at its end; helpText relies on that to find where the
    // description goes.
    return out + line;
}

}  // namespace

// Both spans refer to constant arrays at namespace scope, so they stay valid for the whole run.
std::span<const OwnCommand> ownCommands() { return OWN_COMMANDS; }

std::span<const OptionRow> optionRows() { return OPTION_ROWS; }

std::string helpText() {
    const std::vector<options::Option> rows = options::optionsOf(optionRows());
    std::string out = "usage: tarnlink-cli " + options::usageOptions(rows) + " COMMAND\n\n";
    out +=
        "Runs one command of the KOLT-4 test device (USB 0483:A26A) and prints its reply\n"
        "as the tarnlink window's panel shows it.\n\ncommands:\n";
    auto entry = [&out](const std::string& left, const char* help) {
        // A left part already wrapped puts its description under its last line.
        const std::size_t lastLine = left.rfind('\n');
        // helpEntry is given only the last line, so that it reckons the description's column from
        // that line and not from the length of the whole wrapped text.
        if (lastLine == std::string::npos) out += options::helpEntry(left, help, LAYOUT);
        else out += left.substr(0, lastLine + 1) + options::helpEntry(left.substr(lastLine + 1), help, LAYOUT);
    };
    // Three passes fix the order: own commands marked beforeDevice, the device's commands in their
    // table's order, then the remaining own commands.
    for (const OwnCommand& c : OWN_COMMANDS)
        if (c.beforeDevice) entry(commandLeft(c.name), c.help);
    for (const DeviceCommand& c : DEVICE_COMMANDS) entry(commandLeft(c.cliName), c.cliHelp);
    for (const OwnCommand& c : OWN_COMMANDS)
        if (!c.beforeDevice) entry(commandLeft(c.name), c.help);
    out += "\noptions:\n" + options::optionsSection(rows, LAYOUT);
    // Written by hand to match enum Exit in args.h; a change to a status there must be made here
    // too.
    out +=
        "\nexit status:\n"
        "  0  success (journal, trend: records found; temp --every: a reading came, or\n"
        "     Ctrl-C ended it)\n"
        "  1  no reply within the timeout (journal, trend: no records)\n"
        "  2  usage error\n"
        "  3  no device, or the port cannot be opened (the cause on standard error)\n"
        "  4  the device went away during the command\n";
    return out;
}

}  // namespace tarnlink::cli
