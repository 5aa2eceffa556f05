/*
 * Turns the command line into an ArgsOutcome, with one table feeding both the parser and the help
 * text. The parser calls the table's functions, which write into the outcome being built; an
 * ending option or an error discards it for a fresh one made by ended. Nothing is printed here:
 * text and exit status go back to the caller.
 */
#include "tarnlink/args.h"

#include <vector>

#include "options/help_text.h"
#include "options/parse.h"
#include "version.h"

namespace tarnlink {

namespace {

// The returned text is the error, empty when the value is taken. An empty path is refused because
// an empty port field means that none was given.
std::string takePort(ArgsOutcome& o, const std::string& v) {
    if (v.empty()) return "--port needs a path";
    o.port = v;
    return "";
}

std::string takeNoJournal(ArgsOutcome& o, const std::string&) {
    o.journal = false;
    return "";
}

// In --help's order. --help and --version win over anything beside them, as
// in the other programs: the first of them answers.
constexpr options::Row<ArgsOutcome> ROWS[] = {
    {"--port", nullptr, "PATH", "", nullptr,
     "connect to PATH (any serial port, e.g. kolt4sim's --pty-link) instead of the last port used; remembered "
     "once connected",
     takePort},
    {"--no-journal", nullptr, nullptr, "", nullptr, "record nothing of this run in the journal", takeNoJournal},
    {"--version", nullptr, nullptr, "", nullptr, "print the version and exit", nullptr},
    {"--help", "-h", nullptr, "", nullptr, "print this help and exit", nullptr},
};

constexpr options::Layout LAYOUT{16, 80};

// An answer that ends the program.
ArgsOutcome ended(int status, std::string out, std::string err) {
    // Starts from the defaults, so a --port or --no-journal parsed earlier does not carry over.
    ArgsOutcome o;
    o.run = false;
    o.status = status;
    o.out = std::move(out);
    o.err = std::move(err);
    return o;
}

}  // namespace

std::span<const options::Row<ArgsOutcome>> argRows() { return ROWS; }

std::string usageText() {
    const std::vector<options::Option> rows = options::optionsOf(argRows());
    return "usage: tarnlink " + options::usageOptions(rows) + " | " + options::usageEndings(rows) +
           "\n"
           "Monitor for the KOLT-4 test device (USB 0483:A26A): without arguments it opens\n"
           "its window, finds the device's ports and reconnects to the last one used.\n" +
           options::optionsSection(rows, LAYOUT) + "See tarnlink(1).\n";
}

ArgsOutcome readArgs(int argc, const char* const* argv) {
    // The program's name is skipped; the check keeps argv + 1 from passing the end when argc is 0.
    const std::vector<std::string> args =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    ArgsOutcome run;
    const options::Outcome parsed = options::parse(argRows(), std::span<const std::string>(args), run);
    // The ending is tested before the error, so --version or --help wins if both are set. The null
    // check must precede the std::string built from it.
    if (parsed.ending && std::string(parsed.ending) == "--version")
        return ended(0, std::string("tarnlink ") + VERSION + "\n", "");
    if (parsed.ending) return ended(0, usageText(), "");
    if (!parsed.error.empty()) return ended(2, "", options::usageError("tarnlink", parsed.error) + "\n");
    return run;
}

}  // namespace tarnlink
