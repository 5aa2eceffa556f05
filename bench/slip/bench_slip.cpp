// The receiver's decoding path: slipAppend + one slipDec per read + unpack.
//
//   ReplyStream   T, U and L replies as the device sends them, each arriving in
//                 reads of up to 64 bytes.
//   Flood         bytes without delimiters with buf already at its cap, while
//                 hunting (noise on the line) or inside a frame that never ends,
//                 in reads of 1 or 64 bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "slip/packet.h"

using namespace tarnlink;

namespace {

// The reads one reply arrives in.
std::vector<Bytes> readsOf(const Bytes& frame) {
    std::vector<Bytes> reads;
    for (std::size_t at = 0; at < frame.size(); at += 64) {
        reads.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                           frame.begin() + static_cast<std::ptrdiff_t>(std::min(at + 64, frame.size())));
    }
    return reads;
}

// Keep-alive answers most of the time, now and then a temperature or a full log.
std::vector<Bytes> replyReads() {
    Bytes log{CMD_LOG};
    for (std::uint32_t i = 0; i < 12; ++i) {
        const std::uint32_t ts = 1617184800u + 3600u * i;
        for (int shift = 0; shift < 32; shift += 8) log.push_back(static_cast<std::uint8_t>(ts >> shift));
        log.push_back(static_cast<std::uint8_t>(i & 1));
    }
    const Bytes replies[] = {
        pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD),
        pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD),
        pack(Bytes{CMD_TEMPERATURE, 0xA5, 0x0B}, ADDR_CMD),
        pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD),
        pack(log, ADDR_CMD),
    };
    std::vector<Bytes> reads;
    for (const Bytes& r : replies) {
        for (Bytes& read : readsOf(r)) reads.push_back(std::move(read));
    }
    return reads;
}

void ReplyStream(benchmark::State& state) {
    const std::vector<Bytes> reads = replyReads();
    _sdstate dec;
    std::int64_t frames = 0, bytes = 0;
    for (auto _ : state) {
        for (const Bytes& read : reads) {
            slipAppend(dec, read);
            const Bytes msg = unpack(slipDec(dec));
            benchmark::DoNotOptimize(msg.data());
            frames += msg.size() > 0 && msg[0] != 0;
            bytes += static_cast<std::int64_t>(read.size());
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(ReplyStream);

// range(0): read size; range(1): 1 when inside a frame that never closes.
void Flood(benchmark::State& state) {
    const Bytes read(static_cast<std::size_t>(state.range(0)), 0x41);
    _sdstate dec;
    if (state.range(1) != 0) slipAppend(dec, Bytes{ESC_DIV});
    while (dec.buf.size() < SLIP_BUF_CAP) slipAppend(dec, Bytes(4096, 0x41));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        slipAppend(dec, read);
        benchmark::DoNotOptimize(slipDec(dec).data());
        bytes += static_cast<std::int64_t>(read.size());
    }
    if (dec.buf.size() > SLIP_BUF_CAP) state.SkipWithError("buf passed its cap");
    state.SetBytesProcessed(bytes);
    state.counters["buf"] = static_cast<double>(dec.buf.size());
}
BENCHMARK(Flood)->ArgNames({"read", "inFrame"})->Args({64, 0})->Args({1, 0})->Args({64, 1})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
