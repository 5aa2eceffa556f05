// The temperature sampler against the simulated device: its interval, its
// changes, its share of the port with the keep-alive, and a stalled device.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/sampler.h"
#include "recording_sink.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::Clock;
using test::SinkEvent;

// Records every write the workers and the sampler report, with its time.
class SentSink : public test::RecordingSink {
public:
    struct Sent {
        std::uint8_t code;
        bool ok;
        Clock::time_point at;  // when the write returned
    };
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override {
        {
            std::lock_guard lock(mu_);
            sent_.push_back({addr == ADDR_CMD && !msg.empty() ? msg[0] : std::uint8_t(0), r.ok(), Clock::now()});
        }
        cv_.notify_all();
    }
    std::vector<Sent> sentOf(std::uint8_t code) const {
        std::lock_guard lock(mu_);
        std::vector<Sent> out;
        for (const Sent& s : sent_)
            if (s.code == code) out.push_back(s);
        return out;
    }
    // Waits until at least n writes of `code` were reported.
    bool waitSent(std::uint8_t code, std::size_t n, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, timeout, [&] {
            return std::size_t(std::count_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.code == code; })) >= n;
        });
    }

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Sent> sent_;
};

class SamplerTest : public test::SimFixture {
protected:
    void SetUp() override {
        test::SimFixture::SetUp();
        sink = sent;
    }
    void TearDown() override {
        sampler.reset();
        test::SimFixture::TearDown();
    }
    void startSampler() { sampler = std::make_unique<Sampler>(cs, sent); }

    std::size_t temps() const { return sent->sentOf(CMD_TEMPERATURE).size(); }

    std::shared_ptr<SentSink> sent = std::make_shared<SentSink>();
    std::unique_ptr<Sampler> sampler;
};

// Gaps between consecutive writes.
std::vector<Clock::duration> gaps(const std::vector<SentSink::Sent>& s) {
    std::vector<Clock::duration> out;
    for (std::size_t i = 1; i < s.size(); ++i) out.push_back(s[i].at - s[i - 1].at);
    return out;
}

TEST_F(SamplerTest, TheIntervalIsHeldBesideTheKeepAliveAndEveryCommandIsAnswered) {
    connectDirect();
    startWorkers(Timing{200ms, 1h, 5ms, 60ms});
    startSampler();
    constexpr auto every = 120ms;
    constexpr std::size_t samples = 12;
    sampler->setInterval(every);
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, samples, 20s));

    const std::vector<SentSink::Sent> t = sent->sentOf(CMD_TEMPERATURE);
    // Each write is reported when it returns, and a busy machine may hold a
    // report up: a gap is at least half the interval, the run as long as
    // its intervals less one.
    for (Clock::duration g : gaps(t)) EXPECT_GE(g, every / 2);
    EXPECT_GE(t[samples - 1].at - t[0].at, (samples - 2) * every) << "never faster than the interval";
    EXPECT_LE(t[samples - 1].at - t[0].at, (samples - 1) * every + 3s) << "no interval missed on the whole";
    for (const SentSink::Sent& s : t) EXPECT_TRUE(s.ok);

    // The keep-alive kept its own period over the same span.
    const std::vector<SentSink::Sent> k = sent->sentOf(CMD_KEEP_ALIVE);
    for (Clock::duration g : gaps(k)) EXPECT_GE(g, 100ms);
    const auto periods = std::size_t((t[samples - 1].at - k.front().at) / 200ms);
    EXPECT_GE(3 * k.size(), 2 * periods) << "keep-alives went on at their period";

    // Every frame reached the device whole, and each command was answered
    // through the receiver; the keep-alives' answers flashed.
    ASSERT_TRUE(dev->waitForFrames(samples + k.size() + 1, 5s));
    for (const sim::RxFrame& f : dev->frames()) EXPECT_TRUE(f.checksumOk);
    EXPECT_TRUE(sink->waitFor(SinkEvent::Text, samples, 5s));
    for (const SinkEvent& e : sink->events())
        if (e.kind == SinkEvent::Text) {
            EXPECT_NE(e.text.find(" 25.1 C"), std::string::npos) << e.text;
        }
    EXPECT_TRUE(sink->waitFor(SinkEvent::Lit, k.size(), 5s));
}

TEST_F(SamplerTest, OffStopsItAndANewIntervalTakesEffectAtOnce) {
    connectDirect();
    startSampler();
    EXPECT_FALSE(sent->waitSent(CMD_TEMPERATURE, 1, 300ms)) << "off until an interval is set";

    sampler->setInterval(1h);
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, 1, 2s)) << "the first command goes out at once";
    const auto before = Clock::now();
    sampler->setInterval(80ms);
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, 2, 2s)) << "a new interval does not wait out the hour";
    EXPECT_LT(sent->sentOf(CMD_TEMPERATURE)[1].at - before, 1s);
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, 5, 5s));

    sampler->setInterval(Sampler::Interval(0));
    EXPECT_EQ(sampler->interval(), Sampler::Interval(0));
    // A command already on its way may still be reported.
    const std::size_t stopped = temps() + 1;
    EXPECT_FALSE(sent->waitSent(CMD_TEMPERATURE, stopped + 1, 600ms)) << "off stops the sampling";

    // Counted before the change: the command it sends may be reported at once.
    const std::size_t sentBefore = temps();
    sampler->setInterval(10s);
    EXPECT_TRUE(sent->waitSent(CMD_TEMPERATURE, sentBefore + 1, 2s)) << "sampling again starts at once";
}

TEST_F(SamplerTest, NothingGoesOutWhileNotConnectedAndAConnectionStartsItAtOnce) {
    startSampler();
    sampler->setInterval(50ms);
    EXPECT_FALSE(sent->waitSent(CMD_TEMPERATURE, 1, 400ms));
    EXPECT_TRUE(dev->frames().empty());

    connectDirect();
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, 3, 3s));
    cs.connected = false;
    const std::size_t down = temps() + 1;  // one may be on its way
    EXPECT_FALSE(sent->waitSent(CMD_TEMPERATURE, down + 1, 400ms)) << "a disconnect pauses it";

    // A reconnect within a long interval does not wait for the interval.
    sampler->setInterval(1h);
    const std::size_t downCount = temps();  // before the connection, which sends at once
    cs.connected = true;
    EXPECT_TRUE(sent->waitSent(CMD_TEMPERATURE, downCount + 1, 2s));
}

// The sampler's writes wait for a device that takes no bytes; whoever sets
// the interval (the GUI thread) does not, nor does the sampler's end wait
// longer than the write's own bound.
TEST_F(SamplerTest, AStalledDeviceDoesNotHoldUpTheSetter) {
    test::StdoutCapture out;  // the timed-out writes print their failure
    ASSERT_TRUE(dev->setStalled(true));
    connectDirect();
    startSampler();
    sampler->setInterval(20ms);
    ASSERT_TRUE(sent->waitSent(CMD_TEMPERATURE, 1, 5s));
    EXPECT_FALSE(sent->sentOf(CMD_TEMPERATURE)[0].ok);
    // The next write waits for the device now.
    for (Sampler::Interval every : {Sampler::Interval(0), Sampler::Interval(10s), Sampler::Interval(2s)}) {
        const auto t0 = Clock::now();
        sampler->setInterval(every);
        EXPECT_LT(Clock::now() - t0, 100ms);
    }
    const auto t0 = Clock::now();
    sampler.reset();
    EXPECT_LT(Clock::now() - t0, serial::WRITE_TIMEOUT + 1s);
    EXPECT_NE(out.text().find("write timed out"), std::string::npos);
}

}  // namespace
}  // namespace tarnlink
