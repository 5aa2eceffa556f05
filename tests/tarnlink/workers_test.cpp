// The workers against the simulated device on a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "recording_sink.h"
#include "slip/packet.h"
#include "tarnlink/link.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::SinkEvent;

class WorkersTest : public test::SimFixture {};

std::size_t countPackets(const std::vector<sim::RxFrame>& frames, const Bytes& pkt) {
    std::size_t n = 0;
    for (const sim::RxFrame& f : frames) n += f.packet == pkt;
    return n;
}

// With periods of an hour, the first two frames can only be the sends that
// wait for no period.
TEST_F(WorkersTest, FirstKeepAliveAndClockSetGoOutAtOnce) {
    connectDirect();
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 5s));

    std::vector<sim::RxFrame> frames = dev->frames();
    const Bytes keepAlive = test::commandPacket(CMD_KEEP_ALIVE);
    bool sawClock = false;
    for (std::size_t i = 0; i < 2; ++i) {
        const Bytes& p = frames[i].packet;
        EXPECT_TRUE(frames[i].checksumOk);
        if (p == keepAlive) continue;
        ASSERT_EQ(p.size(), 14u);
        EXPECT_EQ(p[1], ADDR_CLOCK);
        EXPECT_EQ(Bytes(p.begin() + 6, p.begin() + 9), (Bytes{0x07, 0x01, 0x00}));
        const std::uint32_t t = p[9] | p[10] << 8 | p[11] << 16 | static_cast<std::uint32_t>(p[12]) << 24;
        EXPECT_GE(t, before);
        EXPECT_LE(t, static_cast<std::uint32_t>(std::time(nullptr)));
        EXPECT_EQ(dev->clock() / 10, t / 10) << "the device took the clock";
        sawClock = true;
    }
    EXPECT_TRUE(sawClock);
    EXPECT_FALSE(dev->waitForFrames(3, 300ms)) << "nothing more within the periods";
}

TEST_F(WorkersTest, KeepAlivesFollowAtThePeriodAndEachIsAnswered) {
    connectDirect();
    const auto start = test::Clock::now();
    startWorkers(Timing{200ms, 1h, 5ms, 60ms});
    // The first keep-alive goes out at once, the sixth after five periods.
    constexpr std::size_t keepAlives = 6;
    ASSERT_TRUE(dev->waitForFrames(keepAlives + 1, 10s));
    EXPECT_GE(test::Clock::now() - start, 5 * 200ms);
    const std::vector<sim::RxFrame> frames = dev->frames();
    const std::size_t sent = countPackets(frames, test::commandPacket(CMD_KEEP_ALIVE));
    EXPECT_GE(sent, keepAlives);
    EXPECT_EQ(frames.size() - sent, 1u) << "the clock-set does not repeat within its period";
    // Every keep-alive answer flashed the indicator.
    EXPECT_TRUE(sink->waitFor(SinkEvent::Lit, keepAlives, 5s));
}

TEST_F(WorkersTest, NothingIsWrittenOrReadWhileNotConnected) {
    startWorkers();
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(dev->frames().empty());
    EXPECT_TRUE(sink->events().empty());
}

// The threads of this process.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(task.path().filename());
    return ids;
}

// Context switches (each a wake) of the threads not in `old`.
long switchesOfNewThreads(const std::set<std::string>& old) {
    long total = 0;
    for (const std::string& id : threadIds()) {
        if (old.count(id)) continue;
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                total += value;
            }
        }
    }
    return total;
}

TEST_F(WorkersTest, NotConnectedTheWorkersSleepAndAConnectionWakesThemAtOnce) {
    const std::set<std::string> others = threadIds();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    std::this_thread::sleep_for(100ms);
    const long before = switchesOfNewThreads(others);
    std::this_thread::sleep_for(1s);
    // With a 5 ms pause a polling receiver alone would wake 200 times.
    EXPECT_LE(switchesOfNewThreads(others) - before, 2) << "no worker wakes while nothing is connected";

    connectDirect();
    ASSERT_TRUE(dev->waitForFrames(2, 1s)) << "the keep-alive and the clock-set go out without waiting a period";
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 1s)) << "the receiver reads the answer";
}

TEST_F(WorkersTest, ConcurrentSendsReachTheDeviceWhole) {
    dev->setSilent(true);
    connectDirect();
    startWorkers(Timing{5ms, 20ms, 5ms, 60ms});
    constexpr int threads = 4, perThread = 750;
    const std::uint8_t codes[threads] = {CMD_TEMPERATURE, CMD_LOG, CMD_STOP_TIMER, CMD_REINIT};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, code = codes[t]] {
            for (int i = 0; i < perThread; ++i) EXPECT_EQ(send(Bytes{code}, ADDR_CMD, cs.ser), 0);
        });
    for (std::thread& s : senders) s.join();
    cs.connected = false;
    ASSERT_TRUE(dev->waitForFrames(threads * perThread, 10s));
    std::this_thread::sleep_for(100ms);

    std::vector<sim::RxFrame> frames = dev->frames();
    std::size_t others = 0;
    for (const sim::RxFrame& f : frames) {
        ASSERT_TRUE(f.checksumOk);
        bool known = false;
        for (std::uint8_t code : codes) known |= f.packet == test::commandPacket(code);
        if (!known) {
            ++others;
            const bool keepAlive = f.packet == test::commandPacket(CMD_KEEP_ALIVE);
            const bool clockSet = f.packet.size() == 14 && f.packet[1] == ADDR_CLOCK;
            EXPECT_TRUE(keepAlive || clockSet);
        }
    }
    for (std::uint8_t code : codes) EXPECT_EQ(countPackets(frames, test::commandPacket(code)), std::size_t(perThread));
    EXPECT_GT(others, 0u) << "the workers were sending all along";
}

TEST_F(WorkersTest, CloseEndsABlockedReadAtOnceAndTheReceiverIdles) {
    dev->setSilent(true);
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    std::this_thread::sleep_for(100ms);  // the receiver waits in its read now
    cs.connected = false;
    const auto t0 = test::Clock::now();
    cs.ser.close();  // returns once the blocked read has returned
    EXPECT_LT(test::Clock::now() - t0, 1s);
    EXPECT_FALSE(cs.ser.get()->isOpen());
    dev->setSilent(false);
    EXPECT_TRUE(dev->sendMessage(Bytes{CMD_STOP_TIMER}));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink->count(SinkEvent::Text), 0u) << "nothing is read while not connected";
}

TEST_F(WorkersTest, RepliesBecomePanelTextsAndFlashes) {
    struct Reply {
        std::uint8_t code;
        std::string shown;  // after the time stamp
    };
    const Reply replies[] = {{CMD_TEMPERATURE, ":  25.1 C"}, {CMD_STOP_TIMER, ": Stop"},
                             {CMD_REINIT, ": Reinit"},      {CMD_RESET_TEST, ": Reset test"},
                             {CMD_POWER_TEST, ": Power test"}};
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 1s)) << "the first keep-alive's answer flashed";
    std::size_t n = 0;
    for (const Reply& r : replies) {
        ASSERT_EQ(send(Bytes{r.code}, ADDR_CMD, cs.ser), 0);
        ASSERT_TRUE(sink->waitFor(SinkEvent::Text, ++n, 1s)) << r.code;
        const std::string text = sink->events().back().text;
        EXPECT_EQ(text.substr(19, text.find('\n') - 19), r.shown);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    }
}

TEST_F(WorkersTest, SplitRepliesAreShownWhenComplete) {
    dev->setSplit(true);
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 2s));
    ASSERT_EQ(send(Bytes{CMD_TEMPERATURE}, ADDR_CMD, cs.ser), 0);
    ASSERT_TRUE(sink->waitFor(SinkEvent::Text, 1, 2s));
    EXPECT_NE(sink->events().back().text.find(" 25.1 C"), std::string::npos);
}

// Replies that arrive in one read are all handled at once: a quiet device
// sends nothing more that would bring the second one out.
TEST_F(WorkersTest, TwoRepliesInOneReadAreBothHandledAtOnce) {
    dev->setSilent(true);
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    std::this_thread::sleep_for(50ms);
    Bytes burst = pack(Bytes{CMD_TEMPERATURE, 0xA5, 0x0B}, ADDR_CMD);
    for (const Bytes& more : {pack(Bytes{CMD_STOP_TIMER}, ADDR_CMD), pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD)})
        burst.insert(burst.end(), more.begin(), more.end());
    ASSERT_TRUE(dev->sendRaw(burst));
    ASSERT_TRUE(sink->waitFor(SinkEvent::Text, 2, 1s)) << "the temperature and the stop are both shown";
    EXPECT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 1s)) << "the keep-alive's answer flashes without more bytes";
    std::vector<std::string> texts;
    for (const SinkEvent& e : sink->events())
        if (e.kind == SinkEvent::Text) texts.push_back(e.text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(" 25.1 C"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(": Stop"), std::string::npos) << texts[1];
}

TEST_F(WorkersTest, DamagedRepliesAreIgnoredAndAnInvalidEscapeIsReportedOnce) {
    test::StdoutCapture out;
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lit, 1, 1s));
    ASSERT_TRUE(dev->waitForHandled(2, 5s)) << "the keep-alive and the clock-set";

    // Each fault applies to the next reply: let the device answer before the next one is armed.
    auto sendAndWait = [&](std::uint8_t code) {
        const std::size_t n = dev->frames().size() + 1;
        ASSERT_EQ(send(Bytes{code}, ADDR_CMD, cs.ser), 0);
        ASSERT_TRUE(dev->waitForHandled(n, 5s));
    };
    dev->damageNextChecksum();
    sendAndWait(CMD_TEMPERATURE);
    dev->invalidEscapeNext();
    sendAndWait(CMD_STOP_TIMER);
    dev->garbageNext();
    sendAndWait(CMD_REINIT);
    // A read decodes one frame, and replies may share a read: further
    // replies push every pending frame through the decoder.
    auto shown = [&](const std::string& what) {
        for (const SinkEvent& e : sink->events())
            if (e.kind == SinkEvent::Text && e.text.find(what) != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 12 && !(shown(": Reinit") && shown(": Power test")); ++i) {
        const std::size_t texts = sink->count(SinkEvent::Text);
        sendAndWait(CMD_POWER_TEST);
        sink->waitFor(SinkEvent::Text, texts + 1, 500ms);
    }
    EXPECT_TRUE(shown(": Power test"));
    for (const SinkEvent& e : sink->events()) {
        if (e.kind != SinkEvent::Text) continue;
        EXPECT_EQ(e.text.find("25.1"), std::string::npos) << "a damaged checksum is dropped";
        EXPECT_EQ(e.text.find("Stop"), std::string::npos) << "a broken escape is dropped";
    }
    EXPECT_TRUE(shown(": Reinit")) << "garbage before a frame is passed over";

    const std::string printed = out.text();
    std::size_t errors = 0;
    for (std::size_t p = printed.find("parser error\n"); p != std::string::npos; p = printed.find("parser error\n", p + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << printed;
}

// A device that takes no bytes: each write the device never took is reported
// with the timed-out text, and the link stays as it is.
TEST_F(WorkersTest, WritesTheStalledDeviceNeverTookAreReported) {
    test::StdoutCapture out;
    ASSERT_TRUE(dev->setStalled(true));
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    const std::string line = "write timed out: the device is not taking data\n";
    const auto end = test::Clock::now() + 5s;
    std::string printed;
    while ((printed = out.text()) != line + line && test::Clock::now() < end) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(printed, line + line) << "the keep-alive and the clock-set";
    EXPECT_TRUE(cs.connected.load());
    EXPECT_EQ(sink->count(SinkEvent::Lost), 0u);
    EXPECT_TRUE(dev->frames().empty());
}

// The user's disconnect closes the port under a keep-alive and a clock-set
// waiting for a stalled device: they end at once and print nothing; a
// command after the disconnect still prints its write failure.
TEST_F(WorkersTest, WritesCutShortByADisconnectPrintNothing) {
    test::StdoutCapture out;
    ASSERT_TRUE(dev->setStalled(true));
    connectDirect();
    startWorkers(Timing{1h, 1h, 5ms, 60ms});
    std::this_thread::sleep_for(100ms);  // both wait for room now
    cs.ser.close();                      // as disconnect does, before the flag falls
    cs.connected = false;
    std::this_thread::sleep_for(serial::WRITE_TIMEOUT + 200ms);  // past the writes' own deadline
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(send(Bytes{CMD_TEMPERATURE}, ADDR_CMD, cs.ser), 1);
    EXPECT_EQ(out.text(), "Bad file descriptor\n");
}

// Writes that wait through stalls resume whole: every frame the device gets
// is intact, and exactly the sends that succeeded arrived.
TEST_F(WorkersTest, FramesNeverInterleaveWhileTheDeviceStallsAndResumes) {
    test::StdoutCapture out;  // timed-out sends print their failure
    connectDirect();
    constexpr int threads = 4, perThread = 100;
    const std::uint8_t codes[threads] = {CMD_TEMPERATURE, CMD_LOG, CMD_STOP_TIMER, CMD_REINIT};
    dev->setSilent(true);
    std::atomic<int> running{threads};
    std::atomic<std::size_t> ok[threads] = {};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) ok[t] += send(Bytes{codes[t]}, ADDR_CMD, cs.ser) == 0;
            --running;
        });
    while (running > 0) {
        ASSERT_TRUE(dev->setStalled(true));
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(dev->setStalled(false));
        std::this_thread::sleep_for(5ms);
    }
    for (std::thread& s : senders) s.join();
    std::size_t total = 0;
    for (auto& n : ok) total += n;
    ASSERT_TRUE(dev->waitForFrames(total, 10s));
    EXPECT_FALSE(dev->waitForFrames(total + 1, 200ms));
    const std::vector<sim::RxFrame> frames = dev->frames();
    for (const sim::RxFrame& f : frames) ASSERT_TRUE(f.checksumOk);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(countPackets(frames, test::commandPacket(codes[t])), ok[t].load());
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(WorkersTest, HangUpIsReportedOnceWithoutSpinning) {
    connectDirect();
    startWorkers(Timing{100ms, 1h, 5ms, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    dev->hangUp();
    ASSERT_TRUE(sink->waitFor(SinkEvent::Lost, 1, 2s));
    // Nobody acts on the report here, so the loops keep meeting the dead port.
    const double cpu0 = cpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(cpuSeconds() - cpu0, 0.5) << "no loop spins on a dead port";
    // The receiver and the keep-alive may each see it, but each only once.
    EXPECT_LE(sink->count(SinkEvent::Lost), 2u);
}

}  // namespace
}  // namespace tarnlink
