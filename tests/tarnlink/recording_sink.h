// Test helpers for the link: a WorkerSink that records what the workers hand
// over, a simulator fixture, and a capture of standard output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/kolt4sim.h"
#include "link/workers.h"

namespace tarnlink::test {

using Clock = std::chrono::steady_clock;

struct SinkEvent {
    enum Kind { Text, Lit, Lost } kind;  // Lit: a flash began
    std::string text;  // panel text or loss cause
    Clock::time_point at;
};

class RecordingSink : public WorkerSink {
public:
    void showText(PanelText text) override { add({SinkEvent::Text, std::move(text), Clock::now()}); }
    void flash(std::chrono::milliseconds) override { add({SinkEvent::Lit, {}, Clock::now()}); }
    void portLost(serial::PortHandle, std::string cause) override {
        add({SinkEvent::Lost, std::move(cause), Clock::now()});
    }

    std::vector<SinkEvent> events() const;
    std::size_t count(SinkEvent::Kind k) const;
    // Waits until at least n events of kind k were recorded.
    bool waitFor(SinkEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const;

private:
    void add(SinkEvent e);
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<SinkEvent> events_;
};

// Test timing: the same loops with short periods.
inline Timing fastTiming() {
    using namespace std::chrono_literals;
    return Timing{200ms, 10s, 5ms, 60ms};
}

// The packet the monitor sends for a single-letter command.
Bytes commandPacket(std::uint8_t code);

// Captures what this process writes to standard output (file descriptor 1).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text();  // everything written so far

private:
    int saved_ = -1;
    int fd_ = -1;
    std::string path_;
};

// A simulator and a connection state with the workers stopped on tear-down.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the simulator's port into cs as a connect would.
    void connectDirect();
    void startWorkers(Timing t = fastTiming());

    std::unique_ptr<sim::Kolt4Sim> dev;
    ConnectionState cs;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::vector<std::jthread> workers;
};

}  // namespace tarnlink::test
