#include "tarnlink/args.h"

#include "version.h"

namespace tarnlink {

namespace {

constexpr const char* USAGE =
    "usage: tarnlink [--port PATH] [--no-journal] | --version | --help\n"
    "Monitor for the KOLT-4 test device (USB 0483:A26A): without arguments it opens\n"
    "its window, finds the device's ports and reconnects to the last one used.\n"
    "  --port PATH   connect to PATH (any serial port, e.g. kolt4sim's --pty-link)\n"
    "                instead of the last port used; remembered once connected\n"
    "  --no-journal  record nothing of this run in the journal\n"
    "  --version     print the version and exit\n"
    "  --help        print this help and exit\n"
    "See tarnlink(1).\n";

// An answer that ends the program.
ArgsOutcome ended(int status, std::string out, std::string err) {
    ArgsOutcome o;
    o.run = false;
    o.status = status;
    o.out = std::move(out);
    o.err = std::move(err);
    return o;
}

}  // namespace

ArgsOutcome readArgs(int argc, const char* const* argv) {
    // --help and --version win over anything beside them, as in the other
    // programs: the first of them answers.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") return ended(0, std::string("tarnlink ") + VERSION + "\n", "");
        if (a == "--help" || a == "-h") return ended(0, USAGE, "");
    }
    auto fail = [](const std::string& why) {
        return ended(2, "", "tarnlink: " + why + " (tarnlink --help lists the options)\n");
    };
    ArgsOutcome run;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-journal") {
            run.journal = false;
        } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
            // "--port=PATH" and "--port PATH" alike, as tarnlink-cli takes them.
            std::string path;
            if (a != "--port") path = a.substr(7);
            else if (i + 1 < argc) path = argv[++i];
            if (path.empty()) return fail("--port needs a path");
            run.port = path;
        } else {
            return fail("unknown argument '" + a + "'");
        }
    }
    return run;
}

}  // namespace tarnlink
