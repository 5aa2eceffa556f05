// Diagnostic lines on an output that went away or stopped taking them: the
// line is dropped at once or after a short wait, and the process lives on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "sink/line_sink.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct DeadOutput {
    const char* name;
    int fd;     // STDOUT_FILENO or STDERR_FILENO
    bool full;  // a reader that never reads, else no reader at all
};

void PrintTo(const DeadOutput& c, std::ostream* os) {
    *os << c.name;
}

class DeadOutputTest : public ::testing::TestWithParam<DeadOutput> {
protected:
    void SetUp() override {
        ignoreBrokenPipes();
        ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
        saved_ = dup(GetParam().fd);
        ASSERT_GE(saved_, 0);
    }
    void TearDown() override {
        dup2(saved_, GetParam().fd);
        ::close(saved_);
        for (int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_P(DeadOutputTest, LinesAreDroppedWithoutBlockingOrDying) {
    const DeadOutput& c = GetParam();
    if (c.full) {
        // Filled while non-blocking, then left blocking as a terminal or pipe is.
        fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (::write(pipe_[1], chunk.data(), chunk.size()) > 0) {
        }
        fcntl(pipe_[1], F_SETFL, 0);
    } else {
        ::close(pipe_[0]);
        pipe_[0] = -1;
    }
    ASSERT_GE(dup2(pipe_[1], c.fd), 0);

    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i) {
        if (c.fd == STDOUT_FILENO) outLine("a line nobody reads");
        else errLine("a line nobody reads");
    }
    const auto took = Clock::now() - t0;
    dup2(saved_, c.fd);
    EXPECT_LT(took, 3s) << "three lines, each dropped after a short wait at most";
    if (!c.full) {
        EXPECT_LT(took, 100ms) << "a closed pipe costs no wait";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, DeadOutputTest,
                         ::testing::Values(DeadOutput{"StdoutClosed", STDOUT_FILENO, false},
                                           DeadOutput{"StderrClosed", STDERR_FILENO, false},
                                           DeadOutput{"StdoutFull", STDOUT_FILENO, true},
                                           DeadOutput{"StderrFull", STDERR_FILENO, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink
