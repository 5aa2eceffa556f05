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
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/args.h"
#include "sim/commands.h"
#include "sim/kolt4sim.h"
#include "sink/line_sink.h"

using namespace tarnlink::sim;

namespace {

std::mutex outMu;

void printLine(std::FILE* to, const std::string& line) {
    std::lock_guard lock(outMu);
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// Standard input is a terminal whose foreground is another job.
bool inBackgroundOfTerminal() {
    if (!isatty(STDIN_FILENO)) return false;
    const pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner > 0 && owner != getpgrp();
}

}  // namespace

int main(int argc, char** argv) {
    const SimArgs args = readSimArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.run) {
        std::fputs(args.out.c_str(), stdout);
        std::fputs(args.err.c_str(), stderr);
        return args.status;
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
    auto sim = Kolt4Sim::start(args.options, &error, [](const std::string& line) { printLine(stdout, line); });
    if (!sim) {
        std::fprintf(stderr, "kolt4sim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    sim->setSerialNumber(args.serialNumber);
    if (!args.link.empty() && !sim->linkAt(args.link, &error)) {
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
