// Diagnostic lines on standard output and standard error.
//
// No caller ever waits on an output: a line goes into its stream's bounded
// queue in memory and that stream's writer thread, the only thread that ever
// waits on its descriptor, writes it out whole. The two streams are written
// independently: standard output that nobody reads never holds standard
// error's lines, nor the reverse. When both go to the same file (a terminal,
// `2>&1`) one writer serves both, in the order the lines came. Lines never
// interleave: a line that was started is finished before the next begins.
// When a queue is full (a terminal that stopped reading, a pipe whose reader
// is paused), its oldest lines are dropped, and once the output moves again
// one line tells how many: "… N lines dropped: standard output was not being
// read". The descriptors' flags are left alone: they are shared with the
// shell and other processes.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace tarnlink {

void outLine(std::string_view line);  // standard output
void errLine(std::string_view line);  // standard error

// How long the end of a program gives queued lines to leave.
inline constexpr std::chrono::milliseconds LINE_FLUSH{200};

// Waits until every queued line is written, at most `bound`; true when none is
// left. Programs call it before they end; lines still queued then are lost
// with the process. A normal exit (return from main, std::exit) does the same.
bool flushLines(std::chrono::milliseconds bound = LINE_FLUSH);

// Ignores SIGPIPE, so that a write to a closed pipe fails instead of ending
// the process (`tarnlink | head -1`, a tee that died). Nothing to do on
// Windows, where such a write just fails.
void ignoreBrokenPipes();

// "year/month/day hour:minute:second" in local time: the stamp of the fatal
// line, the preferences store's lines and the window's log lines.
std::string logStamp(std::time_t t = std::time(nullptr));

// How much a sink holds for each stream while its output does not take lines.
struct SinkLimits {
    std::size_t lines = 256;
    std::size_t bytes = 32 * 1024;
};

// The queues and their writer threads over two descriptors. The process's own sink
// (outLine, errLine) is one of these on descriptors 1 and 2; tests and
// benchmarks make their own on pipes and pseudo-terminals.
class LineSink {
public:
    LineSink(int outFd, int errFd, SinkLimits limits = {});
    // Drops what is queued and waits at most STOP_WAIT for the writers to
    // leave; once they have, the descriptors may be closed. A writer stuck on
    // its descriptor leaves when the descriptor takes its line or fails.
    ~LineSink();
    static constexpr std::chrono::milliseconds STOP_WAIT{1000};
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void out(std::string_view line);
    void err(std::string_view line);
    bool flush(std::chrono::milliseconds bound);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The line written in place of `count` dropped lines of `stream`
// ("standard output", "standard error").
std::string droppedLine(std::size_t count, std::string_view stream);

}  // namespace tarnlink
