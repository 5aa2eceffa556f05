// The line sink on outputs that stop taking lines: a terminal nobody reads and
// a pipe whose reader never reads. Callers never wait, lines never interleave,
// one stream stuck never holds the other, what was dropped is counted once the
// output moves, and the end of a program is not held up by its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sink/line_sink.h"

extern char** environ;

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An output that takes no more bytes until the test reads it: a
// pseudo-terminal or a pipe, filled while non-blocking and then left blocking,
// as a stopped terminal or a paused `less` leaves it.
class StuckOutput {
public:
    explicit StuckOutput(bool terminal) {
        if (terminal) {
            reader_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (reader_ < 0 || grantpt(reader_) != 0 || unlockpt(reader_) != 0) return;
            writer_ = ::open(ptsname(reader_), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios tio{};
            if (writer_ < 0 || tcgetattr(writer_, &tio) != 0) return;
            cfmakeraw(&tio);  // the bytes as written, no CR added
            tcsetattr(writer_, TCSANOW, &tio);
        } else {
            int p[2];
            if (pipe2(p, O_CLOEXEC) != 0) return;
            reader_ = p[0];
            writer_ = p[1];
        }
        fcntl(writer_, F_SETFL, O_NONBLOCK);
        // A terminal moves what it holds on to its reader's buffer a moment
        // later, which makes room again: full means refused after a pause too.
        const std::string chunk(512, '#');
        for (int round = 0; round < 50; ++round) {
            std::size_t took = 0;
            for (;;) {
                const ssize_t n = ::write(writer_, chunk.data(), chunk.size());
                if (n <= 0) break;
                took += static_cast<std::size_t>(n);
            }
            filler_ += took;
            if (took == 0 && round > 0) break;
            std::this_thread::sleep_for(20ms);
        }
        fcntl(writer_, F_SETFL, 0);
        fcntl(reader_, F_SETFL, O_NONBLOCK);
        skipLeft_ = filler_;
    }
    ~StuckOutput() {
        unstick();
        if (writer_ >= 0) ::close(writer_);
    }
    // Closes the reading side: a writer still waiting on the output then
    // fails (EIO on a terminal, EPIPE on a pipe) and can leave.
    void unstick() {
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
    }
    StuckOutput(const StuckOutput&) = delete;
    StuckOutput& operator=(const StuckOutput&) = delete;

    bool ok() const { return reader_ >= 0 && writer_ >= 0 && filler_ > 0; }
    int fd() const { return writer_; }

    // Everything readable now, after the filler.
    std::string readAvailable() {
        std::string got;
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(reader_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        const std::size_t skip = std::min(skipLeft_, got.size());
        skipLeft_ -= skip;
        return got.substr(skip);
    }

    // Reads until the sink has written everything and nothing more arrives.
    std::string drain(LineSink& sink) {
        std::string got;
        const auto until = Clock::now() + 20s;
        while (Clock::now() < until) {
            const std::string more = readAvailable();
            got += more;
            if (more.empty() && sink.flush(20ms)) {
                got += readAvailable();
                break;
            }
        }
        return got;
    }

private:
    int reader_ = -1;
    int writer_ = -1;
    std::size_t filler_ = 0;
    std::size_t skipLeft_ = 0;  // of the filler, not yet read
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Output {
    const char* name;
    bool terminal;
};

void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

class StuckOutputTest : public ::testing::TestWithParam<Output> {
protected:
    void SetUp() override { ignoreBrokenPipes(); }
};

TEST_P(StuckOutputTest, CallersOnEveryThreadReturnAtOnce) {
    StuckOutput o(GetParam().terminal);
    ASSERT_TRUE(o.ok());
    LineSink sink(o.fd(), o.fd());
    struct Unstick {
        StuckOutput& o;
        ~Unstick() { o.unstick(); }  // before the sink waits for its writer
    } unstick{o};

    // The GUI thread, the receiver and a worker, each printing as they do.
    std::atomic<long long> worstUs{0};
    auto caller = [&](bool toErr) {
        const std::string line(80, toErr ? 'e' : 'o');
        for (int i = 0; i < 1000; ++i) {
            const auto t0 = Clock::now();
            if (toErr) sink.err(line);
            else sink.out(line);
            const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
            long long seen = worstUs.load();
            while (us > seen && !worstUs.compare_exchange_weak(seen, us)) {}
        }
    };
    std::thread gui(caller, false), receiver(caller, false), worker(caller, true);
    gui.join();
    receiver.join();
    worker.join();

    EXPECT_LT(worstUs.load(), 100'000) << "the slowest hand-over, in microseconds";
    EXPECT_FALSE(sink.flush(50ms)) << "the output was meant to be stuck throughout";
}

TEST_P(StuckOutputTest, DroppedLinesAreCountedOnceOutputMoves) {
    StuckOutput o(GetParam().terminal);
    ASSERT_TRUE(o.ok());
    LineSink sink(o.fd(), o.fd(), SinkLimits{50, 1 << 20});

    constexpr int PER_STREAM = 250;
    for (int i = 0; i < PER_STREAM; ++i) {
        sink.out("out " + std::to_string(i));
        sink.err("err " + std::to_string(i));
    }
    const std::vector<std::string> lines = linesOf(o.drain(sink));

    // Per stream: lines in order, ending with the newest, and one count line
    // that makes up for the rest.
    std::map<std::string, int> shown, dropped, notices, last;
    for (const std::string& line : lines) {
        const std::string stream = line.substr(0, 3);
        if (stream == "out" || stream == "err") {
            const int n = std::stoi(line.substr(4));
            if (shown[stream] > 0) {
                EXPECT_GT(n, last[stream]) << line;
            }
            last[stream] = n;
            ++shown[stream];
            continue;
        }
        const std::string which = line.find("standard output") != std::string::npos ? "out" : "err";
        EXPECT_EQ(line, droppedLine(static_cast<std::size_t>(std::stoi(line.substr(4))),
                                    which == "out" ? "standard output" : "standard error"));
        dropped[which] += std::stoi(line.substr(4));
        ++notices[which];
    }
    for (const char* stream : {"out", "err"}) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(notices[stream], 1);
        EXPECT_GT(dropped[stream], 0);
        EXPECT_EQ(shown[stream] + dropped[stream], PER_STREAM);
        EXPECT_EQ(last[stream], PER_STREAM - 1);
    }

    // With the output moving, lines go out again and nothing is counted.
    sink.out("after");
    EXPECT_EQ(o.drain(sink), "after\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, StuckOutputTest,
                         ::testing::Values(Output{"TerminalNeverRead", true}, Output{"PipeNeverRead", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One stream's output is a full pipe nobody reads, the other's is read: the
// read stream's lines arrive all the same, and the held ones follow, none
// lost, once their pipe is read.
struct OneStuck {
    const char* name;
    bool outStuck;
};

void PrintTo(const OneStuck& o, std::ostream* os) { *os << o.name; }

class OneStreamStuckTest : public ::testing::TestWithParam<OneStuck> {
protected:
    void SetUp() override { ignoreBrokenPipes(); }
};

TEST_P(OneStreamStuckTest, TheOtherStreamsLinesStillArrive) {
    StuckOutput stuck(false);
    ASSERT_TRUE(stuck.ok());
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    struct ClosePipe {
        int* p;
        ~ClosePipe() {
            ::close(p[0]);
            ::close(p[1]);
        }
    } closePipe{p};  // after the sink is gone

    const bool outStuck = GetParam().outStuck;
    LineSink sink(outStuck ? stuck.fd() : p[1], outStuck ? p[1] : stuck.fd());
    const auto toStuck = [&](const std::string& line) { outStuck ? sink.out(line) : sink.err(line); };
    const auto toRead = [&](const std::string& line) { outStuck ? sink.err(line) : sink.out(line); };
    for (int i = 0; i < 3; ++i) {
        toStuck("held " + std::to_string(i));
        toRead("moving " + std::to_string(i));
    }

    const std::string want = "moving 0\nmoving 1\nmoving 2\n";
    std::string got;
    const auto until = Clock::now() + 10s;  // a loaded machine; the lines are due at once
    while (got.size() < want.size() && Clock::now() < until) {
        char buf[256];
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        else std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(sink.flush(50ms)) << "the other output was meant to be stuck throughout";

    EXPECT_EQ(stuck.drain(sink), "held 0\nheld 1\nheld 2\n");
}

INSTANTIATE_TEST_SUITE_P(Streams, OneStreamStuckTest,
                         ::testing::Values(OneStuck{"OutputNotRead", true}, OneStuck{"ErrorNotRead", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineSink, LongLinesFromManyThreadsNeverInterleave) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    constexpr int THREADS = 4, LINES = 100;
    constexpr std::size_t LENGTH = 10000;  // far over what a pipe writes in one piece
    {
        LineSink sink(p[1], p[1], SinkLimits{100000, 64 << 20});
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&sink, t] {
                const std::string line(LENGTH, static_cast<char>('a' + t));
                for (int i = 0; i < LINES; ++i) {
                    if (i % 2) sink.err(line);
                    else sink.out(line);
                }
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_TRUE(sink.flush(20s));
    }
    ::close(p[1]);
    reader.join();
    ::close(p[0]);

    std::map<char, int> count;
    for (const std::string& line : linesOf(got)) {
        ASSERT_EQ(line.size(), LENGTH);
        ASSERT_EQ(std::count(line.begin(), line.end(), line[0]), static_cast<long>(LENGTH)) << "interleaved";
        ++count[line[0]];
    }
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(count[static_cast<char>('a' + t)], LINES);
}

// The program's own sink, in a process of its own.
class SinkChild {
public:
    SinkChild(std::vector<std::string> args, int out, int err) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out, 1);
        posix_spawn_file_actions_adddup2(&fa, err, 2);
        args.insert(args.begin(), SINK_CHILD_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, SINK_CHILD_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~SinkChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SinkChild(const SinkChild&) = delete;
    SinkChild& operator=(const SinkChild&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status, or -1 when it has not ended within `bound`.
    int waitFor(std::chrono::milliseconds bound) {
        const auto until = Clock::now() + bound;
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(5ms);
        } while (Clock::now() < until);
        return -1;
    }

private:
    pid_t pid_ = -1;
};

class ExitTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitTest, IsNotHeldUpByOutputNobodyReads) {
    StuckOutput terminal(true), pipe(false);
    ASSERT_TRUE(terminal.ok() && pipe.ok());
    SinkChild child({"flood", GetParam()}, terminal.fd(), pipe.fd());
    ASSERT_TRUE(child.started());
    const auto t0 = Clock::now();
    EXPECT_EQ(child.waitFor(10s), 0);
    // The child's own work is done in a moment; its end gives the queue a
    // fifth of a second. Generous for a loaded machine and the sanitizers.
    EXPECT_LT(Clock::now() - t0, 3s);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitTest, ::testing::Values("flush", "return"),
                         [](const auto& info) { return std::string(info.param); });

TEST(LineSink, ForkedChildPrintsThroughASinkOfItsOwn) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    SinkChild child({"fork"}, p[1], p[1]);
    ASSERT_TRUE(child.started());
    ::close(p[1]);
    EXPECT_EQ(child.waitFor(10s), 0);
    std::string got;
    char buf[4096];
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(p[0]);
    EXPECT_EQ(got, "parent before\nchild\nparent after\n");
}

}  // namespace
}  // namespace tarnlink
