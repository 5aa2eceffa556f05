// The line sink on Windows pipes: callers never wait on a pipe nobody reads
// (the writer thread does, in WriteFile), the other stream goes on, the count
// of dropped lines follows once it is read, UTF-8 arrives byte for byte, and a
// sink whose writer is stuck still stops within its bound.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sink/line_sink.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;

constexpr auto BOUND = 30s;  // Wine on a loaded machine is slow; a hang is a failure

// A pipe of the C runtime with a small buffer, so that it fills at once.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
        read = fds[0];
        write = fds[1];
    }
    // What has arrived, until `done` holds for it or the bound passes.
    std::string readUntil(const std::function<bool(const std::string&)>& done) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + BOUND;
        while (!done(got) && std::chrono::steady_clock::now() < until) {
            DWORD ready = 0;
            if (!PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(read)), nullptr, 0, nullptr, &ready, nullptr))
                break;
            if (ready == 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            std::string chunk(ready, '\0');
            const int n = _read(read, chunk.data(), ready);
            if (n <= 0) break;
            got.append(chunk, 0, static_cast<std::size_t>(n));
        }
        return got;
    }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LineSinkWin32Test, AnUnreadPipeNeverHoldsTheCallersAndItsCountFollows) {
    Pipe out, err;
    {
        LineSink sink(out.write, err.write, SinkLimits{64, 8 * 1024});
        const std::string filler(90, 'x');
        // Far more than the pipe and the queue hold, from four threads.
        auto calls = std::async(std::launch::async, [&] {
            std::vector<std::thread> callers;
            for (int t = 0; t < 4; ++t)
                callers.emplace_back([&, t] {
                    for (int i = 0; i < 500; ++i) sink.out("line " + std::to_string(t) + " " + filler);
                });
            for (std::thread& c : callers) c.join();
        });
        ASSERT_EQ(calls.wait_for(BOUND), std::future_status::ready) << "a caller waited on the pipe";

        sink.err("standard error goes on");
        EXPECT_EQ(err.readUntil([](const std::string& s) { return holds(s, "\n"); }), "standard error goes on\n");

        const std::string read = out.readUntil([](const std::string& s) { return holds(s, "was not being read\n"); });
        std::smatch m;
        ASSERT_TRUE(std::regex_search(read, m,
                                      std::regex("\xE2\x80\xA6 (\\d+) lines dropped: standard output was "
                                                 "not being read\n")))
            << read.substr(0, 200);
        EXPECT_GT(std::stoi(m[1]), 0);
        // Every line that came is whole.
        const std::regex whole("(line \\d " + filler + "|\xE2\x80\xA6 \\d+ lines? dropped: .*)");
        std::size_t start = 0;
        for (std::size_t nl; (nl = read.find('\n', start)) != std::string::npos; start = nl + 1)
            EXPECT_TRUE(std::regex_match(read.substr(start, nl - start), whole)) << read.substr(start, nl - start);
        // Drained to the end, the sink stops at once.
        out.readUntil([&](const std::string&) { return sink.flush(0ms); });
        EXPECT_TRUE(sink.flush(BOUND));
    }
    for (int fd : {out.read, out.write, err.read, err.write}) _close(fd);
}

TEST(LineSinkWin32Test, Utf8LinesArriveWholeAndInOrderOnOneSharedPipe) {
    Pipe both;
    const std::vector<std::string> lines = {
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x98\x83",
        "25.1 \xC2\xB0"
        "C",
        "\xE6\xB8\xA9\xE5\xBA\xA6 \xF0\x9F\x8C\xA1",
        "plain",
    };
    std::string expected;
    {
        LineSink sink(both.write, both.write);
        for (std::size_t i = 0; i < 40; ++i) {
            const std::string& line = lines[i % lines.size()];
            if (i % 2 == 0) sink.out(line + " " + std::to_string(i));
            else sink.err(line + " " + std::to_string(i));
            expected += line + " " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(both.readUntil([&](const std::string& s) { return s.size() >= expected.size(); }), expected);
        EXPECT_TRUE(sink.flush(BOUND));
    }
    _close(both.read);
    _close(both.write);
}

TEST(LineSinkWin32Test, AWriterStuckOnAnUnreadPipeDoesNotHoldTheEnd) {
    Pipe out, err;
    auto* sink = new LineSink(out.write, err.write);
    const std::string filler(1000, 'y');
    for (int i = 0; i < 100; ++i) sink->out(filler);
    EXPECT_FALSE(sink->flush(200ms)) << "the pipe took everything; the test shows nothing";
    auto ending = std::async(std::launch::async, [sink] { delete sink; });
    EXPECT_EQ(ending.wait_for(BOUND), std::future_status::ready);
    // The reader goes away: the stuck write fails and the writer leaves. The
    // write ends stay open, as a writer may still be in WriteFile on them.
    _close(out.read);
    _close(err.read);
}

}  // namespace
}  // namespace tarnlink
