#include "tarnlink/args.h"

#include "version.h"

namespace tarnlink {

namespace {

constexpr const char* USAGE =
    "usage: tarnlink [--version | --help]\n"
    "Monitor for the KOLT-4 test device (USB 0483:A26A): without arguments it opens\n"
    "its window, finds the device's ports and reconnects to the last one used.\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "See tarnlink(1).\n";

}  // namespace

ArgsOutcome readArgs(int argc, const char* const* argv) {
    if (argc < 2) return {};
    const std::string a = argv[1];
    const bool version = a == "--version", help = a == "--help" || a == "-h";
    // Each flag stands alone: anything after it is as unknown as a wrong flag.
    if ((!version && !help) || argc > 2) {
        const std::string unknown = !version && !help ? a : argv[2];
        return {false, 2, "", "tarnlink: unknown argument '" + unknown + "' (tarnlink --help lists the options)\n"};
    }
    if (version) return {false, 0, std::string("tarnlink ") + VERSION + "\n", ""};
    return {false, 0, USAGE, ""};
}

}  // namespace tarnlink
