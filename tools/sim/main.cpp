// kolt4sim: plays a KOLT-4 on a pseudo-terminal.
//
// Prints the path to open as its first line, then one line per frame received
// ("rx <hex> ok|bad") and per write ("tx <hex>"). Reads commands from standard
// input (see commands.h); ends on "quit", SIGINT, SIGTERM or SIGHUP (a
// log-out), removing its link. The end of
// standard input does not end it. Started in the background of an interactive
// shell, it runs on without commands until it is brought to the foreground:
// a terminal it does not own never stops it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/commands.h"
#include "sim/kolt4sim.h"
#include "sink/line_sink.h"
#include "version.h"

using namespace tarnlink::sim;

namespace {

std::mutex outMu;

void printLine(std::FILE* to, const std::string& line) {
    std::lock_guard lock(outMu);
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

void usage() {
    std::fputs(
        "usage: kolt4sim [--temp N] [--ramp FROM:TO:SECONDS] [--split] [--join] [--silent] [--pty-link PATH] [--serial TEXT]\n"
        "       kolt4sim --version | --help\n"
        "  --temp N         temperature reply raw value, tenths of a degree from 2730 (default 2981 = 25.1 C)\n"
        "  --ramp FROM:TO:SECONDS\n"
        "                   the temperature goes in a straight line from FROM to TO (raw values, as --temp)\n"
        "                   over SECONDS (fractions allowed) from the start, then stays at TO\n"
        "  --split          replies over several writes\n"
        "  --join           two replies in one write\n"
        "  --silent         record frames, answer nothing\n"
        "  --pty-link PATH  also make PATH a symbolic link to the port\n"
        "  --serial TEXT    the USB serial number the tests' port listings show\n"
        "Commands on standard input: temp N, ramp FROM TO SECONDS, split|join|silent|stall on|off, badsum, badesc, garbage,\n"
        "hangup, return [SECS] [link PATH] [serial TEXT] [locked MS], serial [TEXT], send HEX,\n"
        "reply HEX, clock [SECS], event reset|power, log, quit.\n",
        stdout);
}

// Standard input is a terminal whose foreground is another job.
bool inBackgroundOfTerminal() {
    if (!isatty(STDIN_FILENO)) return false;
    const pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner > 0 && owner != getpgrp();
}

// A usage mistake: one line, in the wording all three programs share, and status 2.
int badArgument(const std::string& what) {
    std::fprintf(stderr, "kolt4sim: %s (kolt4sim --help lists the options)\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string link;
    std::string serialNumber;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        unsigned long n = 0;
        if (a == "--split") options.split = true;
        else if (a == "--join") options.join = true;
        else if (a == "--silent") options.silent = true;
        else if (a == "--temp") {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], 0xFFFF, n)) return badArgument("--temp needs a number from 0 to 65535");
            options.temperature = static_cast<std::uint16_t>(n);
            ++i;
        } else if (a == "--ramp") {
            Ramp ramp;
            const std::string v = i + 1 < argc ? argv[i + 1] : "";
            const auto c1 = v.find(':');
            const auto c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
            if (c2 == std::string::npos ||
                !parseRamp(v.substr(0, c1), v.substr(c1 + 1, c2 - c1 - 1), v.substr(c2 + 1), ramp))
                return badArgument("--ramp needs FROM:TO:SECONDS (raw values 0 to 65535, seconds up to 31 days)");
            options.ramp = ramp;
            ++i;
        } else if (a == "--pty-link" || a == "--serial") {
            if (i + 1 >= argc) return badArgument(a + " needs a value");
            (a == "--pty-link" ? link : serialNumber) = argv[++i];
        } else if (a == "--version") {
            std::printf("kolt4sim %s\n", tarnlink::VERSION);
            return 0;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            return badArgument("unknown argument '" + a + "'");
        }
    }

    // Signals are taken by sigwait below, so every thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A background job that reads or writes its terminal is stopped by
    // default, and a stopped device answers nothing: the read fails instead
    // (EIO) and the lines are written.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);

    std::string error;
    auto sim = Kolt4Sim::start(options, &error, [](const std::string& line) { printLine(stdout, line); });
    if (!sim) {
        std::fprintf(stderr, "kolt4sim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    sim->setSerialNumber(serialNumber);
    if (!link.empty() && !sim->linkAt(link, &error)) {
        std::fprintf(stderr, "kolt4sim: %s\n", error.c_str());
        return 1;
    }
    printLine(stdout, sim->slavePath());

    // Commands run on their own thread; a command that ends the program
    // raises SIGTERM so the main thread does the cleanup in one place.
    std::thread([&sim] {
        std::string line;
        for (;;) {
            if (!std::getline(std::cin, line)) {
                if (!inBackgroundOfTerminal()) return;
                // Commands are read again once a `fg` gives it the terminal.
                std::cin.clear();
                std::clearerr(stdin);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            const CommandResult r = runCommand(*sim, line);
            if (!r.error.empty()) printLine(stderr, "kolt4sim: " + r.error);
            if (!r.out.empty()) printLine(stdout, r.out);
            if (r.quit) {
                kill(getpid(), SIGTERM);
                return;
            }
        }
    }).detach();

    int sig = 0;
    sigwait(&stopSignals, &sig);
    // The link may have moved with a return; a hung-up device has none, and
    // one taken over by another simulator since is not ours to remove.
    sim->removeLink();
    // The command thread may sit in a read of standard input; end without
    // waiting for it.
    std::lock_guard lock(outMu);
    std::fflush(stdout);
    tarnlink::flushLines();  // the decoder's lines, with their short bound
    _exit(0);
}
