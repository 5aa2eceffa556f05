// tarnlink-cli: the KOLT-4's commands from a shell, for test rigs and scripts.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/writer.h"
#include "options/parse.h"
#include "prefs/prefs.h"
#include "serial/device.h"
#include "sink/line_sink.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/command.h"
#include "tarnlink-cli/journal_query.h"
#include "tarnlink-cli/option_table.h"
#include "tarnlink-cli/output.h"
#include "tarnlink-cli/port_choice.h"
#include "tarnlink-cli/results_stream.h"
#include "tarnlink-cli/sample.h"
#include "tarnlink-cli/stop_signal.h"
#include "tarnlink-cli/trend_query.h"
#include "tarnlink-cli/watch.h"

using namespace tarnlink;
using namespace tarnlink::cli;

namespace {

// Without --all, the absence of a KOLT-4 is a failure even when other serial ports exist; with
// --all the listing itself is the result, and the status is 0 whatever it holds.
int listCommand(const Options& o, Printer& out) {
    const serial::ListResult listed = serial::listPorts();
    if (!listed.ok()) {
        out.failure("", "list", "no-device", {listed.status.text});
        return EXIT_NO_DEVICE;
    }
    out.ports(listed.ports, o.all, std::time(nullptr));
    if (!o.all && serial::devicePaths(listed.ports).empty()) {
        out.failure("", "list", "no-device", {"No KOLT-4 found (USB 0483:A26A)"});
        return EXIT_NO_DEVICE;
    }
    return EXIT_OK;
}

// The USB serial number of the port at `path` (or of the port a link at
// `path` leads to), when it has one.
std::optional<std::string> serialOf(const std::string& path) {
    const serial::ListResult listed = serial::listPorts();
    std::error_code ec;
    // Resolving links on both sides lets a link match the port it leads to. When `path` cannot be
    // resolved, ec is set and only an exact match of the text counts.
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    for (const serial::PortInfo& p : listed.ports) {
        std::error_code pec;
        const bool same = p.path == path || (!ec && std::filesystem::canonical(p.path, pec) == real);
        // A match without a serial number does not end the search, since another entry may match
        // too and have one.
        if (same && !p.serialNumber.empty()) return p.serialNumber;
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Runs the command line from parsing to exit status. The order matters: commands that need no
// device return first, then come signal handling, port choice, journal and open, and last the one
// function that talks to the device.
int run(int argc, char** argv) {
    std::FILE* results = resultsStream();
    const ParsedArgs args = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (args.help || args.version) {
        std::fputs((args.help ? helpText() : versionLine() + "\n").c_str(), results);
        return EXIT_OK;
    }
    if (!args.options) {
        // There are no Options after a usage error, so --json is taken from ParsedArgs; a script
        // that asked for JSON gets the error in that form too.
        Printer(results, args.json).failure("", "", "usage", {options::usageError("tarnlink-cli", args.error)});
        return EXIT_USAGE;
    }
    const Options& o = *args.options;
    Printer out(results, o.json);
    // These three return before a port is chosen or a journal opened for writing, so they work
    // without a device and leave no records of their own.
    if (o.command == Command::List) return listCommand(o, out);
    if (o.command == Command::Journal) return journalCommand(o, journal::defaultFolder(), results);
    if (o.command == Command::Trend) return trendCommand(o, journal::defaultFolder(), results);
    const bool sampling = samples(o);

    // Before any thread starts, so that only the waiter takes the signals.
    std::optional<StopOnSignal> stopOnSignal;
    if (o.command == Command::Watch || sampling) stopOnSignal.emplace();

    const PortChoice choice = choosePort(o.port, Preferences::defaultPath(APP_ID), serial::listPorts);
    // A notice can come with a successful choice, so it is printed before ok() is tested.
    if (!choice.notice.empty()) errorLine(choice.notice);
    if (!choice.ok()) {
        out.failure(o.port, commandName(o), "no-device", choice.report);
        return EXIT_NO_DEVICE;
    }
    // What this run does with the device goes into the journal, unless told not to.
    std::optional<journal::Journal> journal;
    if (o.noJournal) {
        // A default-constructed journal stands for "record nothing". The optional is filled either
        // way, so the pointer taken below is valid.
        journal.emplace();
    } else {
        journal::Options jo;
        jo.program = "tarnlink-cli";
        journal.emplace(std::move(jo));
    }
    // serialOf lists the ports again, which is spared when nothing is recorded. `to` points into
    // `journal`, which must therefore outlive it.
    const JournalTo to{&*journal, {choice.path, journal->on() ? serialOf(choice.path) : std::nullopt}};

    serial::OpenResult opened = serial::openPort(choice.path);
    if (!opened.ok()) {
        out.failure(choice.path, commandName(o), openFailureReason(opened.status),
                    {serial::openFailureLine(choice.path, opened.status)});
        journal->link(to.device, journal::LinkEvent::OpenFailed, serial::openFailureCause(opened.status));
        return EXIT_NO_DEVICE;
    }
    journal->link(to.device, journal::LinkEvent::Connected);

    // Tested before stopOnSignal, which is set for sampling as well; the other way round, temp
    // --every would end up in watch.
    if (sampling) {
        stopOnSignal->arm(opened.port);
        return sampleTemperature(opened.port, out, {o.every, o.count, o.timeout}, stopOnSignal->stopped(), to);
    }
    if (stopOnSignal) {
        // The waiter was created before the port was known, so it is given the port only now.
        stopOnSignal->arm(opened.port);
        // watch is not handed the journal, unlike the two other paths, so the end of its link is
        // recorded here.
        const int status = watch(opened.port, out, o.keepalive, stopOnSignal->stopped());
        if (status == EXIT_GONE) journal->link(to.device, journal::LinkEvent::Lost, "the device went away");
        else journal->link(to.device, journal::LinkEvent::Disconnected, "tarnlink-cli is done");
        return status;
    }
    // The time limit starts inside runCommand, so choosing and opening the port do not use it up.
    return report(runCommand(opened.port, o, o.timeout, to), o, choice.path, out);
}

}  // namespace

int main(int argc, char** argv) {
    // run has returned and its locals are gone before the flush, so lines issued during their
    // destruction are covered too.
    const int status = run(argc, argv);
    // Diagnostics leave through the line sink; standard error nobody reads
    // gives them a short, fixed time and cannot hold the exit up.
    flushLines();
    return status;
}
