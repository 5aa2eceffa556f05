// Latency of the serial-port layer on a pseudo-terminal: a keep-alive and its
// reply through the simulator, and a close ending a blocked read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <thread>

#include "serial/serial.h"
#include "sim/kolt4sim.h"
#include "slip/packet.h"

namespace {

using namespace tarnlink;
using namespace std::chrono_literals;

// Write U, read until the 10-byte reply is in.
void BM_KeepAliveRoundTrip(benchmark::State& state) {
    std::string error;
    auto sim = sim::Kolt4Sim::start({}, &error);
    if (!sim) return state.SkipWithError(error.c_str());
    auto opened = serial::openPort(sim->slavePath());
    if (!opened.ok()) return state.SkipWithError(opened.status.text.c_str());
    const Bytes frame = pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD);
    std::uint8_t buf[64];
    for (auto _ : state) {
        if (!opened.port->write(frame).ok()) return state.SkipWithError("write failed");
        std::size_t got = 0;
        while (got < frame.size()) {
            const auto r = opened.port->read(buf);
            if (!r.ok() || r.count == 0) return state.SkipWithError("read failed");
            got += r.count;
        }
    }
}
BENCHMARK(BM_KeepAliveRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From close() on one thread to the blocked read on another having returned.
void BM_CloseEndsBlockedRead(benchmark::State& state) {
    std::string error;
    auto sim = sim::Kolt4Sim::start({}, &error);
    if (!sim) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = serial::openPort(sim->slavePath());
        if (!opened.ok()) return state.SkipWithError(opened.status.text.c_str());
        auto reader = std::async(std::launch::async, [&] {
            std::uint8_t buf[64];
            return opened.port->read(buf);
        });
        std::this_thread::sleep_for(2ms);  // let the read start waiting
        state.ResumeTiming();
        opened.port->close();  // returns once the read has left
        state.PauseTiming();
        if (reader.get().status.err != serial::ERR_CLOSED) return state.SkipWithError("read not ended by close");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseEndsBlockedRead)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
