#include "tarnlink/args.h"

#include "version.h"

namespace tarnlink {

namespace {

constexpr const char* USAGE =
    "usage: tarnlink [--no-journal | --version | --help]\n"
    "Monitor for the KOLT-4 test device (USB 0483:A26A): without arguments it opens\n"
    "its window, finds the device's ports and reconnects to the last one used.\n"
    "  --no-journal  record nothing of this run in the journal\n"
    "  --version     print the version and exit\n"
    "  --help        print this help and exit\n"
    "See tarnlink(1).\n";

}  // namespace

ArgsOutcome readArgs(int argc, const char* const* argv) {
    // --help and --version win over anything beside them, as in the other
    // programs: the first of them answers.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") return {false, 0, std::string("tarnlink ") + VERSION + "\n", ""};
        if (a == "--help" || a == "-h") return {false, 0, USAGE, ""};
    }
    ArgsOutcome run;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a != "--no-journal")
            return {false, 2, "", "tarnlink: unknown argument '" + a + "' (tarnlink --help lists the options)\n"};
        run.journal = false;
    }
    return run;
}

}  // namespace tarnlink
