// The link engine against the simulated device on a pseudo-terminal: its
// timers, its write queue, its decoding, a stalled device, a hang-up, a
// close, sampling, and its thread sleeping between events.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "recording_sink.h"
#include "serial/device.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::SinkEvent;
using Kind = EngineEvent::Kind;

// Adds two ways of looking at the engine from outside to the simulated-device fixture: what it
// reported to `sink`, and a polling wait for conditions that the sink's own waits cannot express.
// The tests below start an engine, act on it or on `dev`, then compare its reports with the frames
// the device received. Many of them set periods of an hour, so that after the opening keep-alive
// and clock-set no timer frame disturbs the counts.
class EngineTest : public test::SimFixture {
protected:
    // The engine's reports of `kind` for messages starting with `code`.
    std::size_t countOf(Kind kind, std::uint8_t code) const {
        // The emptiness test comes before `e.msg[0]`, since an event without a message has no
        // first byte to read. Only that byte is compared, so a reply carrying data after its code
        // counts too.
        std::size_t n = 0;
        for (const EngineEvent& e : sink->engineEvents()) n += e.kind == kind && !e.msg.empty() && e.msg[0] == code;
        return n;
    }
    // Polls every 5 ms on the calling thread. The last look after the deadline catches a condition
    // that came true during the final sleep, and gives a bound of zero one try.
    bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) const {
        const auto end = test::Clock::now() + bound;
        while (test::Clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return pred();
    }
};

// Compares whole packets, so a frame that merely starts like `pkt` is not counted.
std::size_t countPackets(const std::vector<sim::RxFrame>& frames, const Bytes& pkt) {
    std::size_t n = 0;
    for (const sim::RxFrame& f : frames) n += f.packet == pkt;
    return n;
}

// With periods of an hour, the first two frames can only be the sends that
// wait for no period.
TEST_F(EngineTest, FirstKeepAliveAndClockSetGoOutAtOnce) {
    // Whole seconds, read before the engine starts, so the time it sends can equal this value but
    // not fall below it.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 5s));

    std::vector<sim::RxFrame> frames = dev->frames();
    EXPECT_EQ(frames[0].packet, test::commandPacket(CMD_KEEP_ALIVE)) << "the keep-alive first";
    const Bytes& p = frames[1].packet;
    // Must hold before the fixed offsets below are read: the address at 1, three leading data
    // bytes at 6 to 8, and the time at 9 to 12.
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ(p[1], ADDR_CLOCK);
    EXPECT_EQ(Bytes(p.begin() + 6, p.begin() + 9), (Bytes{0x07, 0x01, 0x00}));
    // The time travels lowest byte first: 0x78, 0x56, 0x34, 0x12 gives 0x12345678. The top byte is
    // widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24 does not
    // fit a signed int.
    const std::uint32_t t = p[9] | p[10] << 8 | p[11] << 16 | static_cast<std::uint32_t>(p[12]) << 24;
    EXPECT_GE(t, before);
    EXPECT_LE(t, static_cast<std::uint32_t>(std::time(nullptr)));
    // A frame that has been received may not have been acted on yet, so the device's clock is read
    // only after both are handled.
    EXPECT_TRUE(dev->waitForHandled(2, 5s));
    EXPECT_EQ(dev->clock() / 10, t / 10) << "the device took the clock";
    EXPECT_FALSE(dev->waitForFrames(3, 300ms)) << "nothing more within the periods";
}

TEST_F(EngineTest, KeepAlivesFollowAtThePeriodAndEachIsAnswered) {
    const auto start = test::Clock::now();
    startEngine(Timing{200ms, 1h, 60ms});
    constexpr std::size_t keepAlives = 6;
    // One frame more than the keep-alives, for the single clock-set.
    ASSERT_TRUE(dev->waitForFrames(keepAlives + 1, 10s));
    // Six keep-alives have five gaps between them, so at least 1000 ms must pass. The start is
    // taken before the engine exists, which can only lengthen the measured time.
    EXPECT_GE(test::Clock::now() - start, 5 * 200ms);
    const std::vector<sim::RxFrame> frames = dev->frames();
    const std::size_t sent = countPackets(frames, test::commandPacket(CMD_KEEP_ALIVE));
    // More may have arrived between the wait and the copy of the frames, hence at least six and
    // not exactly six.
    EXPECT_GE(sent, keepAlives);
    EXPECT_EQ(frames.size() - sent, 1u) << "the clock-set does not repeat within its period";
    EXPECT_TRUE(sink->waitFor(SinkEvent::Lit, keepAlives, 5s)) << "every answer lights the indicator";
}

// Commands queued from several threads at once go out whole, each reported
// sent, beside the engine's own keep-alives and clock-sets.
TEST_F(EngineTest, CommandsFromManyThreadsReachTheDeviceWhole) {
    dev->setSilent(true);
    // Periods this short keep timer frames coming while the commands are queued, so the two kinds
    // compete for the port.
    startEngine(Timing{5ms, 20ms, 60ms});
    constexpr int threads = 4, perThread = 250;
    const std::uint8_t codes[threads] = {CMD_TEMPERATURE, CMD_LOG, CMD_STOP_TIMER, CMD_REINIT};
    std::vector<std::thread> senders;
    // Each thread sends a code of its own, copied into the lambda because `t` moves on while the
    // thread runs. A wrong count below therefore points to one sender.
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, code = codes[t]] {
            for (int i = 0; i < perThread; ++i) engine->send(Bytes{code}, ADDR_CMD);
        });
    for (std::thread& s : senders) s.join();
    for (std::uint8_t code : codes)
        ASSERT_TRUE(waitUntil([&] { return countOf(Kind::Sent, code) == std::size_t(perThread); }, 10s)) << int(code);
    // Stopped before the frames are copied, so the timers add nothing during the comparison.
    stopEngine();

    const std::vector<sim::RxFrame> frames = dev->frames();
    std::size_t others = 0;
    // Each frame must be one of the four commands, a keep-alive or a clock-set. Two frames mixed
    // together would fail the checksum or match none of these.
    for (const sim::RxFrame& f : frames) {
        ASSERT_TRUE(f.checksumOk);
        const bool known = std::any_of(std::begin(codes), std::end(codes),
                                       [&](std::uint8_t c) { return f.packet == test::commandPacket(c); });
        if (known) continue;
        ++others;
        EXPECT_TRUE(f.packet == test::commandPacket(CMD_KEEP_ALIVE) ||
                    (f.packet.size() == 14 && f.packet[1] == ADDR_CLOCK));
    }
    // Equality rules out both a lost command and one sent twice: 250 of each code, 1000 together.
    for (std::uint8_t code : codes) EXPECT_EQ(countPackets(frames, test::commandPacket(code)), std::size_t(perThread));
    EXPECT_GT(others, 0u) << "the timers went on all along";
    EXPECT_EQ(sink->count(Kind::SendFailed), 0u);
}

TEST_F(EngineTest, RepliesAreReportedStampedOnTheLinkThread) {
    struct Reply {
        std::uint8_t code;
        std::string shown;  // after the time stamp
    };
    const Reply replies[] = {{CMD_TEMPERATURE, ":  25.1 C"},
                             {CMD_STOP_TIMER, ": Stop"},
                             {CMD_REINIT, ": Reinit"},
                             {CMD_RESET_TEST, ": Reset test"},
                             {CMD_POWER_TEST, ": Power test"}};
    startEngine(Timing{1h, 1h, 60ms});
    // Once this answer is in, the last event after each command below is that command's own reply.
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 2s)) << "the first keep-alive's answer";
    std::size_t n = 0;
    for (const Reply& r : replies) {
        const auto before = std::chrono::system_clock::now();
        engine->send(Bytes{r.code}, ADDR_CMD);
        // The sink counts from its start, so the awaited number grows by one with each reply.
        ASSERT_TRUE(sink->waitFor(SinkEvent::Text, ++n, 2s)) << r.code;
        const std::string text = sink->events().back().text;
        // Cuts out what lies between the 19-character time stamp and the line's end. For ":  25.1
        // C" the newline is at 28, and 28 - 19 leaves its nine characters.
        EXPECT_EQ(text.substr(19, text.find('\n') - 19), r.shown);
        const std::vector<EngineEvent> all = sink->engineEvents();
        // Refers into `all`, so that copy has to stay alive as long as `reply` is used.
        const EngineEvent& reply = all.back();
        ASSERT_EQ(reply.kind, Kind::Reply);
        EXPECT_GE(reply.at, before) << "stamped when it was read";
        EXPECT_LE(reply.at, std::chrono::system_clock::now());
    }
}

TEST_F(EngineTest, SplitRepliesAreReportedWhenComplete) {
    dev->setSplit(true);
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 2s));
    engine->send(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    ASSERT_TRUE(sink->waitFor(SinkEvent::Text, 1, 2s));
    EXPECT_NE(sink->events().back().text.find(" 25.1 C"), std::string::npos);
}

// Replies that arrive together are all reported at once: a quiet device
// sends nothing more that would bring the later ones out.
TEST_F(EngineTest, RepliesInOneReadAreAllReportedAtOnce) {
    // With the device silent, the burst sent below is the only source of replies.
    dev->setSilent(true);
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    Bytes burst = pack(Bytes{CMD_TEMPERATURE, 0xA5, 0x0B}, ADDR_CMD);
    for (const Bytes& more : {pack(Bytes{CMD_STOP_TIMER}, ADDR_CMD), pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD)})
        burst.insert(burst.end(), more.begin(), more.end());
    // One write for the three frames, so that the engine can find them together in a single read.
    ASSERT_TRUE(dev->sendRaw(burst));
    ASSERT_TRUE(sink->waitFor(Kind::Reply, 3, 2s));
    std::vector<std::uint8_t> codes;
    for (const EngineEvent& e : sink->engineEvents())
        if (e.kind == Kind::Reply) codes.push_back(e.msg.at(0));
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{CMD_TEMPERATURE, CMD_STOP_TIMER, CMD_KEEP_ALIVE}));
}

TEST_F(EngineTest, DamagedRepliesAreReportedAsSuchAndAnInvalidEscapeIsPrintedOnce) {
    // Set up before the engine starts, so that whatever its thread prints is caught.
    test::StdoutCapture out;
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 2s));
    // Each fault set below applies to the next answer. Waiting here keeps the first one from
    // landing on the answer to a start-up frame instead of the command's.
    ASSERT_TRUE(dev->waitForHandled(2, 5s)) << "the keep-alive and the clock-set";
    auto sendAndWait = [&](std::uint8_t code) {
        // With the timers an hour away the next frame is this command, so one more than the
        // present count means that it was handled.
        const std::size_t n = dev->frames().size() + 1;
        engine->send(Bytes{code}, ADDR_CMD);
        ASSERT_TRUE(dev->waitForHandled(n, 5s));
    };
    dev->damageNextChecksum();
    sendAndWait(CMD_TEMPERATURE);
    dev->invalidEscapeNext();
    sendAndWait(CMD_STOP_TIMER);
    dev->garbageNext();
    sendAndWait(CMD_REINIT);
    // An undamaged command as an end mark: replies are decoded in order, so once its reply is
    // reported the three before it have been dealt with, and a count of zero for them is final.
    sendAndWait(CMD_POWER_TEST);
    ASSERT_TRUE(waitUntil([&] { return countOf(Kind::Reply, CMD_POWER_TEST) == 1; }, 2s));
    EXPECT_EQ(countOf(Kind::Reply, CMD_TEMPERATURE), 0u) << "a damaged checksum is not a reply";
    EXPECT_EQ(countOf(Kind::Reply, CMD_STOP_TIMER), 0u) << "nor is a broken escape";
    EXPECT_EQ(countOf(Kind::Reply, CMD_REINIT), 1u) << "garbage before a frame is passed over";
    // A damaged frame comes out as a reply whose message starts with 0x00 in place of the
    // command's code.
    EXPECT_GE(countOf(Kind::Reply, 0x00), 1u) << "the damaged frame is reported as one";

    const std::string printed = out.text();
    std::size_t errors = 0;
    for (std::size_t p = printed.find("parser error\n"); p != std::string::npos;
         p = printed.find("parser error\n", p + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << printed;
}

// A device that takes no bytes: each frame fails at its deadline with the
// timed-out text, the link stays, and a command queued meanwhile fails too.
TEST_F(EngineTest, FramesTheStalledDeviceNeverTookFailAtTheirDeadline) {
    // Stalled before the engine starts, so that even its first frames find no taker.
    ASSERT_TRUE(dev->setStalled(true));
    const auto start = test::Clock::now();
    startEngine(Timing{1h, 1h, 60ms});
    engine->send(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    // Three failures: the keep-alive, the clock-set and the command.
    ASSERT_TRUE(sink->waitFor(Kind::SendFailed, 3, 5s));
    EXPECT_LT(test::Clock::now() - start, 3s) << "within the write timeout, not one after another";
    for (const EngineEvent& e : sink->engineEvents()) {
        if (e.kind != Kind::SendFailed) continue;
        EXPECT_EQ(e.result.status.err, serial::writeTimedOut().err);
        EXPECT_EQ(e.result.status.text, "write timed out: the device is not taking data");
    }
    EXPECT_EQ(countOf(Kind::SendFailed, CMD_TEMPERATURE), 1u);
    std::vector<EngineEvent> all = sink->engineEvents();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const EngineEvent& e) {
        return e.kind == Kind::SendFailed && e.requested;
    })) << "the command asked for is told apart from the timers' frames";
    EXPECT_EQ(sink->count(Kind::Lost), 0u);
}

// A close writes what was queued before it, then closes and says so; with
// the device stalled it still ends within the write timeout.
TEST_F(EngineTest, ACloseSendsWhatIsQueuedFirstAndEndsInBoundedTime) {
    struct Case {
        bool stalled;
        Kind command;  // what becomes of the command queued before the close
    };
    // The round that takes data comes first, so its frame counts of two and three include nothing
    // from the other round.
    for (const Case c : {Case{false, Kind::Sent}, Case{true, Kind::SendFailed}}) {
        SCOPED_TRACE(c.stalled ? "stalled" : "taking data");
        // A fresh sink for each round, as the `Closed` left from the first would satisfy the
        // second round's wait.
        sink = std::make_shared<test::RecordingSink>();
        ASSERT_TRUE(dev->setStalled(c.stalled));
        startEngine(Timing{1h, 1h, 60ms});
        // As the window's test does: on a link that has been up a while.
        if (!c.stalled) {
            // Only possible while the device takes data; a stalled one would never handle the two
            // start-up frames.
            ASSERT_TRUE(dev->waitForHandled(2, 2s));
        }
        engine->send(Bytes{CMD_RESET_TEST}, ADDR_CMD);
        const auto t0 = test::Clock::now();
        engine->close();
        ASSERT_TRUE(sink->waitFor(Kind::Closed, 1, 3s));
        EXPECT_LT(test::Clock::now() - t0, serial::WRITE_TIMEOUT + 1s);
        const std::vector<EngineEvent> all = sink->engineEvents();
        const auto command = std::find_if(all.begin(), all.end(), [](const EngineEvent& e) {
            return (e.kind == Kind::Sent || e.kind == Kind::SendFailed) && e.msg == Bytes{CMD_RESET_TEST};
        });
        ASSERT_NE(command, all.end());
        EXPECT_EQ(command->kind, c.command);
        EXPECT_EQ(all.back().kind, Kind::Closed) << "the close is the last word";
        EXPECT_TRUE(engine->awaitEnd(2s));
        engine.reset();
        ASSERT_TRUE(dev->setStalled(false));
        if (!c.stalled) {
            EXPECT_TRUE(dev->waitForFrames(3, 2s)) << "the test's frame reached the device: " << dev->frames().size();
        }
    }
}

// Frames written through stalls resume whole: every frame the device gets is
// intact, and exactly the commands reported sent arrived.
TEST_F(EngineTest, FramesNeverInterleaveWhileTheDeviceStallsAndResumes) {
    dev->setSilent(true);
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    constexpr int perCode = 100;
    const std::uint8_t codes[] = {CMD_TEMPERATURE, CMD_LOG, CMD_STOP_TIMER, CMD_REINIT};
    // About a second of stalls, 40 times 20 ms shut and 5 ms open, while the main thread queues.
    // The last step leaves the device open, so what remains can drain.
    std::thread toggler([&] {
        for (int i = 0; i < 40; ++i) {
            dev->setStalled(true);
            std::this_thread::sleep_for(20ms);
            dev->setStalled(false);
            std::this_thread::sleep_for(5ms);
        }
    });
    for (int i = 0; i < perCode; ++i)
        for (std::uint8_t code : codes) engine->send(Bytes{code}, ADDR_CMD);
    toggler.join();
    const std::size_t total = perCode * std::size(codes);
    // A frame ends as either sent or failed, so the results add up to the 400 commands and the two
    // start-up frames.
    ASSERT_TRUE(waitUntil([&] { return sink->count(Kind::Sent) + sink->count(Kind::SendFailed) >= total + 2; }, 10s));
    const std::size_t sent = sink->count(Kind::Sent);
    ASSERT_TRUE(dev->waitForFrames(sent, 10s));
    // A part of a failed frame would show up as one frame beyond those reported sent.
    EXPECT_FALSE(dev->waitForFrames(sent + 1, 200ms)) << "a frame that failed never arrived in part";
    const std::vector<sim::RxFrame> frames = dev->frames();
    for (const sim::RxFrame& f : frames) ASSERT_TRUE(f.checksumOk);
    for (std::uint8_t code : codes)
        EXPECT_EQ(countPackets(frames, test::commandPacket(code)), countOf(Kind::Sent, code));
}

// User and system time of the whole process, its threads included: 1 s and 500000 us of user time
// with 250000 us of system time gives 1.75.
double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(EngineTest, AHangUpIsReportedOnceAndTheThreadEnds) {
    startEngine(Timing{100ms, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    dev->hangUp();
    ASSERT_TRUE(sink->waitFor(Kind::Lost, 1, 2s));
    EXPECT_TRUE(engine->awaitEnd(2s)) << "a lost connection's thread ends by itself";
    const double cpu0 = cpuSeconds();
    // This wait is also the measured stretch: a thread spinning through its 300 ms would use about
    // 0.3 s of processor time, over the 0.2 s allowed.
    EXPECT_FALSE(sink->waitFor(Kind::Lost, 2, 300ms));
    EXPECT_LT(cpuSeconds() - cpu0, 0.2) << "nothing spins on a dead port";
    EXPECT_EQ(sink->count(Kind::Lost), 1u);
}

// A device pulled in the middle of a frame: the next connection starts with
// a decoder of its own, so its first reply is whole and no damaged frame is
// made up from the pieces.
TEST_F(EngineTest, AFrameCutOffByALossDoesNotSpoilTheNextConnection) {
    dev->setSilent(true);
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    Bytes bytes = pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD);
    const Bytes cut = pack(Bytes{CMD_TEMPERATURE, 0xA5, 0x0B}, ADDR_CMD);
    // A whole keep-alive answer goes ahead of the fragment. The indicator lighting for it shows
    // that the engine has read from this burst before the hang-up.
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + 5);  // the start of a frame, never ended
    ASSERT_TRUE(dev->sendRaw(bytes));
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 2s)) << "read together with the cut frame";
    dev->hangUp();
    ASSERT_TRUE(sink->waitFor(Kind::Lost, 1, 2s));
    ASSERT_TRUE(engine->awaitEnd(2s));
    engine.reset();

    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    // The new connection needs its first keep-alive answered, which a silent device would not do.
    dev->setSilent(false);
    sink = std::make_shared<test::RecordingSink>();
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(sink->waitFor(Kind::Reply, 1, 2s));
    const std::vector<EngineEvent> all = sink->engineEvents();
    const auto first = std::find_if(all.begin(), all.end(), [](const EngineEvent& e) { return e.kind == Kind::Reply; });
    EXPECT_EQ(first->msg, Bytes{CMD_KEEP_ALIVE}) << "the first reply after the return is shown";
    EXPECT_FALSE(sink->waitFor(SinkEvent::Text, 1, 200ms));
    EXPECT_EQ(countOf(Kind::Reply, 0x00), 0u) << "no damaged frame";
}

TEST_F(EngineTest, SamplingHoldsItsIntervalStopsAndRestartsAtOnce) {
    startEngine(Timing{1h, 1h, 60ms}, 300ms);
    const auto start = test::Clock::now();
    ASSERT_TRUE(waitUntil([&] { return countOf(Kind::Sent, CMD_TEMPERATURE) >= 4; }, 5s));
    // Four requests span three intervals, 900 ms, but only half of that is demanded, since `start`
    // is read after the engine is already running.
    EXPECT_GE(test::Clock::now() - start, 3 * 300ms / 2) << "one at once, then one per interval";
    EXPECT_TRUE(waitUntil([&] { return countOf(Kind::Reply, CMD_TEMPERATURE) >= 4; }, 2s)) << "each one answered";

    engine->setSampling(0ms);
    const std::size_t stopped = countOf(Kind::Sent, CMD_TEMPERATURE);
    // One more is allowed for a request that was already under way when sampling was switched off.
    EXPECT_FALSE(waitUntil([&] { return countOf(Kind::Sent, CMD_TEMPERATURE) > stopped + 1; }, 1s)) << "off stops it";

    const std::size_t before = countOf(Kind::Sent, CMD_TEMPERATURE);
    const auto set = test::Clock::now();
    // With an hour to the next regular request, one sent within a second can only come from the
    // change itself.
    engine->setSampling(1h);
    ASSERT_TRUE(waitUntil([&] { return countOf(Kind::Sent, CMD_TEMPERATURE) > before; }, 2s));
    EXPECT_LT(test::Clock::now() - set, 1s) << "a new interval sends one at once";
}

// The link's thread, found by its name.
std::optional<std::string> linkThread() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "tl-link") return task.path().filename().string();
    }
    return std::nullopt;
}

// Adds the times the thread gave up the processor and the times it was taken away. The totals run
// from the thread's start, so only the difference between two calls tells anything. An unreadable
// file gives 0.
long switches(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string key;
    long total = 0, value = 0;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            status >> value;
            total += value;
        }
    }
    return total;
}

TEST_F(EngineTest, BetweenItsTimersTheLinkThreadSleeps) {
    dev->setSilent(true);
    startEngine(Timing{1h, 1h, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    // The device can have a frame before the engine has reported it sent. Waiting for both reports
    // keeps that late work out of the measured second.
    ASSERT_TRUE(waitUntil([&] { return sink->count(Kind::Sent) == 2; }, 2s));
    const std::optional<std::string> tid = linkThread();
    ASSERT_TRUE(tid);
    const long before = switches(*tid);
    std::this_thread::sleep_for(1s);
    // A thread that wakes and sleeps again adds at least one switch, so polling even every 100 ms
    // would add about ten.
    EXPECT_LE(switches(*tid) - before, 2) << "nothing wakes it while nothing happens";
    // A request wakes it at once.
    engine->send(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    EXPECT_TRUE(dev->waitForFrames(3, 1s));
}

}  // namespace
}  // namespace tarnlink
