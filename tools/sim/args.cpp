/*
 * Turns kolt4sim's arguments into a SimArgs. ROWS ties each option to a take function, which
 * stores the value and returns an empty string, or returns the text of an error. readSimArgs hands
 * that table to options::parse, and simUsageText builds the option help from the same rows, so
 * both follow one list. Values go through the parseNumber and parseRamp that the simulator's
 * commands use, so an option and its command accept the same forms.
 */
#include "sim/args.h"

#include "options/help_text.h"
#include "options/parse.h"
#include "sim/commands.h"
#include "version.h"

namespace tarnlink::sim {
namespace {

std::string takeTemp(SimArgs& a, const std::string& v) {
    unsigned long n = 0;
    // The 0xFFFF limit makes the cast below lossless. A 0x prefix works too: 0xBA5 is 2981.
    if (!parseNumber(v, 0xFFFF, n)) return "--temp needs a number from 0 to 65535";
    a.options.temperature = static_cast<std::uint16_t>(n);
    return "";
}

std::string takeRamp(SimArgs& a, const std::string& v) {
    Ramp ramp;
    const auto c1 = v.find(':');
    // Without a first colon c2 becomes npos as well, so the one test below covers both and runs
    // before any substr. For "2981:3100:60" c1 is 4 and c2 is 9; a third colon would land in the
    // seconds, where parseRamp refuses it.
    const auto c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
    if (c2 == std::string::npos || !parseRamp(v.substr(0, c1), v.substr(c1 + 1, c2 - c1 - 1), v.substr(c2 + 1), ramp))
        return "--ramp needs FROM:TO:SECONDS (raw values 0 to 65535, seconds up to 31 days)";
    a.options.ramp = ramp;
    return "";
}

std::string takeSplit(SimArgs& a, const std::string&) {
    a.options.split = true;
    return "";
}

std::string takeJoin(SimArgs& a, const std::string&) {
    a.options.join = true;
    return "";
}

std::string takeSilent(SimArgs& a, const std::string&) {
    a.options.silent = true;
    return "";
}

std::string takeLink(SimArgs& a, const std::string& v) {
    // An empty link stands for no link in SimArgs, so an empty PATH can't be let through as a
    // value.
    if (v.empty()) return "--pty-link needs a value";
    a.link = v;
    return "";
}

std::string takeSerial(SimArgs& a, const std::string& v) {
    if (v.empty()) return "--serial needs a value";
    a.serialNumber = v;
    return "";
}

// In --help's order; --help and --version are in the usage line only.
constexpr options::Row<SimArgs> ROWS[] = {
    {"--temp", nullptr, "N", "", nullptr,
     "temperature reply raw value, tenths of a degree from 2730 (default 2981 = 25.1 C)", takeTemp},
    {"--ramp", nullptr, "FROM:TO:SECONDS", "", nullptr,
     "the temperature goes in a straight line from FROM to TO (raw values, as --temp) over SECONDS (fractions "
     "allowed) from the start, then stays at TO",
     takeRamp},
    {"--split", nullptr, nullptr, "", nullptr, "replies over several writes", takeSplit},
    {"--join", nullptr, nullptr, "", nullptr, "two replies in one write", takeJoin},
    {"--silent", nullptr, nullptr, "", nullptr, "record frames, answer nothing", takeSilent},
    {"--pty-link", nullptr, "PATH", "", nullptr, "also make PATH a symbolic link to the port", takeLink},
    {"--serial", nullptr, "TEXT", "", nullptr, "the USB serial number the tests' port listings show", takeSerial},
    {"--version", nullptr, nullptr, "", nullptr, nullptr, nullptr},
    {"--help", "-h", nullptr, "", nullptr, nullptr, nullptr},
};

constexpr options::Layout LAYOUT{19, 100};

}  // namespace

std::span<const options::Row<SimArgs>> simArgRows() { return ROWS; }

// The command list at the end is written by hand, so a change to runCommand's commands has to be
// repeated here.
std::string simUsageText() {
    const std::vector<options::Option> rows = options::optionsOf(simArgRows());
    return "usage: kolt4sim " + options::usageOptions(rows) + "\n       kolt4sim " + options::usageEndings(rows) +
           "\n" + options::optionsSection(rows, LAYOUT) +
           "Commands on standard input: temp N, ramp FROM TO SECONDS, split|join|silent|stall on|off, badsum, "
           "badesc, garbage,\n"
           "hangup, return [SECS] [link PATH] [serial TEXT] [locked MS], serial [TEXT], send HEX,\n"
           "reply HEX, clock [SECS], event reset|power, log, quit.\n";
}

SimArgs readSimArgs(const std::vector<std::string>& args) {
    SimArgs a;
    const options::Outcome parsed = options::parse(simArgRows(), std::span<const std::string>(args), a);
    // On an ending option or an error this fresh object is returned instead of a, so options
    // stored before that point are dropped. Its status stays 0 for --help and --version.
    SimArgs end;
    end.run = false;
    if (parsed.ending && std::string(parsed.ending) == "--version") end.out = std::string("kolt4sim ") + VERSION + "\n";
    else if (parsed.ending) end.out = simUsageText();
    else if (!parsed.error.empty()) {
        end.status = 2;
        end.err = options::usageError("kolt4sim", parsed.error) + "\n";
    } else {
        return a;
    }
    return end;
}

}  // namespace tarnlink::sim
