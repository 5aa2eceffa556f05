// Test helpers for the link: a recorder of a link engine's events, a
// simulator fixture, and a capture of standard output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/link_engine.h"
#include "sim/kolt4sim.h"

namespace tarnlink::test {

using Clock = std::chrono::steady_clock;

struct SinkEvent {
    enum Kind { Text, Lit, Lost } kind;  // Lit: a flash began
    std::string text;                    // panel text or loss cause
    Clock::time_point at;
};

// What a link engine reports, kept as it came (engineEvents), and as the
// window would show it: a reply's panel text, a flash, a loss.
class RecordingSink {
public:
    void record(const EngineEvent& e);

    std::vector<EngineEvent> engineEvents() const;
    std::size_t count(EngineEvent::Kind k) const;
    bool waitFor(EngineEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const;

    std::vector<SinkEvent> events() const;
    std::size_t count(SinkEvent::Kind k) const;
    // Waits until at least n events of kind k were recorded.
    bool waitFor(SinkEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<SinkEvent> events_;
    std::vector<EngineEvent> engineEvents_;
};

// Test timing: the same loops with short periods.
inline Timing fastTiming() {
    using namespace std::chrono_literals;
    return Timing{200ms, 10s, 60ms};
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

// A simulator, and a link engine on its port closed on tear-down.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a link engine on the simulator's port, as a connect does; its
    // events go to `sink`. Waits (bounded) until it is connected.
    void startEngine(Timing t = fastTiming(), std::chrono::milliseconds sampling = {});
    // Closes the engine and waits (bounded) for its thread to end.
    void stopEngine();

    std::unique_ptr<sim::Kolt4Sim> dev;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<LinkEngine> engine;
};

}  // namespace tarnlink::test
