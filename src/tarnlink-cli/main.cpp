// tarnlink-cli: the KOLT-4's commands from a shell, for test rigs and scripts.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "prefs/prefs.h"
#include "serial/device.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/command.h"
#include "tarnlink-cli/output.h"
#include "tarnlink-cli/port_choice.h"
#include "tarnlink-cli/stop_signal.h"
#include "tarnlink-cli/watch.h"

using namespace tarnlink;
using namespace tarnlink::cli;

namespace {

// Standard output carries results alone: the program prints through a copy
// of it, and descriptor 1 becomes standard error, so the decoder's "parser
// error" and any other stray line cannot break a script's parsing.
std::FILE* resultsStream() {
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return stdout;
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::FILE* out = fdopen(fd, "w");
    return out != nullptr ? out : stdout;
}

int listCommand(const Options& o, Printer& out) {
    const serial::ListResult listed = serial::listPorts();
    if (!listed.ok()) {
        errorLine(listed.status.text);
        return EXIT_NO_DEVICE;
    }
    out.ports(listed.ports, o.all, std::time(nullptr));
    if (!o.all && serial::devicePaths(listed.ports).empty()) {
        errorLine("No KOLT-4 found (USB 0483:A26A)");
        return EXIT_NO_DEVICE;
    }
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* results = resultsStream();
    const ParsedArgs args = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (args.help || args.version) {
        std::fputs(args.help ? usageText() : (versionLine() + "\n").c_str(), results);
        return EXIT_OK;
    }
    if (!args.options) {
        errorLine("tarnlink-cli: " + args.error);
        errorLine("Try 'tarnlink-cli --help'.");
        return EXIT_USAGE;
    }
    const Options& o = *args.options;
    Printer out(results, o.json);
    if (o.command == Command::List) return listCommand(o, out);

    // Before any thread starts, so that only the waiter takes the signals.
    std::optional<StopOnSignal> stopOnSignal;
    if (o.command == Command::Watch) stopOnSignal.emplace();

    const PortChoice choice = choosePort(o.port, Preferences::defaultPath(APP_ID), serial::listPorts);
    if (!choice.notice.empty()) errorLine(choice.notice);
    if (!choice.ok()) {
        for (const std::string& line : choice.report) errorLine(line);
        return EXIT_NO_DEVICE;
    }
    serial::OpenResult opened = serial::openPort(choice.path);
    if (!opened.ok()) {
        errorLine(serial::openFailureLine(choice.path, opened.status));
        return EXIT_NO_DEVICE;
    }

    if (stopOnSignal) {
        stopOnSignal->arm(opened.port);
        return watch(opened.port, out, o.keepalive, stopOnSignal->stopped());
    }
    return report(runCommand(opened.port, o.command, o.timeout), o.command, choice.path, out);
}
