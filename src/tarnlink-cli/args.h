// The command line: options, the command and the exit statuses.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "slip/commands.h"

namespace tarnlink::cli {

// Exit statuses, as --help lists them.
enum Exit : int {
    EXIT_OK = 0,
    EXIT_NO_REPLY = 1,   // no reply within the timeout
    EXIT_USAGE = 2,      // usage error
    EXIT_NO_DEVICE = 3,  // no device, or the port cannot be opened
    EXIT_GONE = 4,       // the device went away during the command
};

// One of the device's commands (a row of the command table), or one of
// tarnlink-cli's own.
enum class Command { Device, List, SetClock, Watch, Journal, Trend };

// How `journal` prints the records (and `trend` the readings: json or csv).
enum class JournalFormat { Text, Json, Csv };

// Shortest interval between two readings of temp --every.
inline constexpr std::chrono::milliseconds MIN_EVERY{100};

struct Options {
    Command command = Command::Device;
    const DeviceCommand* deviceCommand = nullptr;  // Command::Device: its row
    std::string port;                              // --port; empty: chosen as choosePort says
    std::chrono::milliseconds timeout{2000};
    bool json = false;
    bool all = false;        // list --all
    bool keepalive = false;  // watch --keepalive
    bool noJournal = false;  // --no-journal: this run records nothing
    // temp --every: the interval between readings, 0 for one reading;
    // --count: how many requests to send, 0 until stopped.
    std::chrono::milliseconds every{0};
    unsigned long count = 0;
    // journal and trend: WHEN texts (checked here, resolved against the clock
    // when the command runs), a serial number or port path, kinds (journal
    // only), the format (trend: csv unless json is asked for).
    std::string since, until, device;
    std::vector<std::string> kinds;
    JournalFormat format = JournalFormat::Text;
    bool formatGiven = false;
};

// temp --every: readings until stopped or counted.
inline bool samples(const Options& o) {
    return o.deviceCommand && o.deviceCommand->code == CMD_TEMPERATURE && o.every.count() > 0;
}

struct ParsedArgs {
    std::optional<Options> options;  // empty for --help, --version and on error
    bool help = false;
    bool version = false;
    std::string error;  // a usage error, for one line on standard error
    bool json = false;  // --json was among the options, even beside an error
};

// Parses the arguments after the program name; options may stand before or
// after the command.
ParsedArgs parseArgs(std::span<const std::string> args);

// The command's name as typed ("temp", "set-clock").
const char* commandName(const Options& o);

// The --version line: "tarnlink-cli" and the project's version.
std::string versionLine();

}  // namespace tarnlink::cli
