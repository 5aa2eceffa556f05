// The time a caller spends handing a line to the sink, as median, p99 and
// maximum over the lines, with the output free (a pipe read as fast as it
// fills) and with the output stuck (a pipe and a terminal nobody reads).
//
//   bench_sink [LINES]     (default 10000)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "sink/line_sink.h"

using namespace tarnlink;
using Clock = std::chrono::steady_clock;

namespace {

// Lines of the length the window's port lines have, spaced as a busy caller
// spaces them, so the writer runs alongside.
std::vector<double> handOver(LineSink& sink, int lines) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        const std::string line = "Found port: /dev/ttyACM" + std::to_string(i % 8) + " (" + std::to_string(i) + ")";
        const auto t0 = Clock::now();
        sink.out(line);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (i % 16 == 0) std::this_thread::yield();
    }
    return us;
}

void report(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    std::printf("%-44s median %6.2f us, p99 %7.2f us, max %8.1f us (%zu lines)\n", what, at(0.5), at(0.99), us.back(),
                us.size());
}

// Fills `fd` while non-blocking and leaves it blocking, as a stopped reader does.
// A terminal makes room again a moment later, as it moves what it holds to
// its reader's side: full means refused after a pause too.
void fill(int fd) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string chunk(512, '#');
    for (int round = 0; round < 50; ++round) {
        bool took = false;
        while (::write(fd, chunk.data(), chunk.size()) > 0) took = true;
        if (!took && round > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fcntl(fd, F_SETFL, 0);
}

}  // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    {  // free: a reader takes everything at once
        int p[2];
        if (pipe(p) != 0) return 1;
        std::thread reader([fd = p[0]] {
            char buf[65536];
            while (::read(fd, buf, sizeof buf) > 0) {}
        });
        std::vector<double> us;
        {
            LineSink sink(p[1], p[1], SinkLimits{1u << 20, 64u << 20});
            us = handOver(sink, lines);
            sink.flush(std::chrono::seconds(10));
        }
        ::close(p[1]);
        reader.join();
        ::close(p[0]);
        report("sink: output free (pipe read at once)", us);
    }
    {  // stuck: a pipe whose reader never reads
        int p[2];
        if (pipe(p) != 0) return 1;
        fill(p[1]);
        std::vector<double> us;
        {
            LineSink sink(p[1], p[1]);
            us = handOver(sink, lines);
            ::close(p[0]);  // ends the writer's wait, so the sink's end need not wait
        }
        ::close(p[1]);
        report("sink: output stuck (pipe never read)", us);
    }
    {  // stuck: a terminal nobody reads
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return 1;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        fill(slave);
        std::vector<double> us;
        {
            LineSink sink(slave, slave);
            us = handOver(sink, lines);
            ::close(master);  // ends the writer's wait
        }
        ::close(slave);
        report("sink: output stuck (terminal never read)", us);
    }
    return 0;
}
