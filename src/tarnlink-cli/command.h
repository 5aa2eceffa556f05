// One command: a request on the link engine, then its answer within the time
// limit.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "journal/writer.h"
#include "serial/serial.h"
#include "slip/slip.h"
#include "tarnlink-cli/args.h"

namespace tarnlink::cli {

struct Outcome {
    int status = EXIT_OK;
    std::optional<Bytes> reply;  // the answer's message, code first
    std::time_t at = 0;          // when the answer (or the end) came
    std::string cause;           // without an answer: what happened instead
};

// The message a device command or set-clock sends (the clock-set message
// carries `now`).
Bytes commandMessage(const Options& command, std::time_t now);

// Where a command's steps are recorded; nowhere without a journal.
struct JournalTo {
    journal::Journal* journal = nullptr;
    journal::Device device;
};

// Sends the command on a link engine whose own timers are off, so that only
// its frame goes out, and, except for set-clock, waits for the reply with the
// command's code. Status 1 when the limit runs out, 4 when the device goes
// away first. The port is closed afterwards. What was sent, the answer, a
// damaged frame, a write that timed out, the device going away and the close
// are recorded in `to`'s journal.
Outcome runCommand(const serial::PortHandle& port, const Options& command, std::chrono::milliseconds limit,
                   const JournalTo& to = {});

}  // namespace tarnlink::cli
