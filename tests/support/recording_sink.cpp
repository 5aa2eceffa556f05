/*
 * Implements the recorder, the output capture and the simulator fixture that link tests share. The
 * fixture starts an engine on the simulator's port, and the engine's callback passes each event to
 * the recorder. Tests wait on the recorder's condition variable or read copies of its lists, all
 * under one mutex. The engine has to be stopped before the simulator goes away.
 */
#include "recording_sink.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "panel_text/panel.h"
#include "sink/line_sink.h"
#include "slip/packet.h"

namespace tarnlink::test {

void RecordingSink::record(const EngineEvent& e) {
    // Stays empty for events with nothing to show, such as Connected or an empty reply; those go
    // into the raw list only.
    std::optional<SinkEvent> shown;
    if (e.kind == EngineEvent::Kind::Lost) {
        shown = SinkEvent{SinkEvent::Lost, e.cause, Clock::now()};
    } else if (e.kind == EngineEvent::Kind::Reply && !e.msg.empty()) {
        if (e.msg[0] == CMD_KEEP_ALIVE) shown = SinkEvent{SinkEvent::Lit, {}, Clock::now()};
        else if (std::optional<PanelText> text = replyPanel(e.msg))
            shown = SinkEvent{SinkEvent::Text, *text, Clock::now()};
    }
    {
        // Both lists grow under one lock, so a reader never finds a shown event whose engine event
        // is still missing.
        std::lock_guard lock(mu_);
        engineEvents_.push_back(e);
        if (shown) events_.push_back(std::move(*shown));
    }
    // Waiters for different kinds share this condition variable, so waking just one could wake the
    // wrong one.
    cv_.notify_all();
}

std::vector<EngineEvent> RecordingSink::engineEvents() const {
    std::lock_guard lock(mu_);
    return engineEvents_;
}

namespace {

// How many of `events` are of kind k.
template <class Event, class Kind>
std::size_t countOf(const std::vector<Event>& events, Kind k) {
    std::size_t n = 0;
    for (const Event& e : events) n += e.kind == k;
    return n;
}

}  // namespace

std::size_t RecordingSink::count(EngineEvent::Kind k) const {
    std::lock_guard lock(mu_);
    return countOf(engineEvents_, k);
}

bool RecordingSink::waitFor(EngineEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return countOf(engineEvents_, k) >= n; });
}

std::vector<SinkEvent> RecordingSink::events() const {
    std::lock_guard lock(mu_);
    return events_;
}

std::size_t RecordingSink::count(SinkEvent::Kind k) const {
    std::lock_guard lock(mu_);
    return countOf(events_, k);
}

bool RecordingSink::waitFor(SinkEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return countOf(events_, k) >= n; });
}

Bytes commandPacket(std::uint8_t code) {
    Bytes pkt{0x00, ADDR_CMD, 0xFF, 0xFF, 0xFF, 0xFF, code};
    // The sum is taken before the checksum is appended. For code 0x54 it is 0x452, so 0x52 is
    // added. The result is the bare packet, without delimiters or escapes.
    pkt.push_back(sum(pkt));
    return pkt;
}

StdoutCapture::StdoutCapture() {
    char tmpl[] = "/tmp/tarnlink-stdout-XXXXXX";
    fd_ = mkstemp(tmpl);
    path_ = tmpl;
    flushLines(std::chrono::seconds(5));  // earlier lines stay out of the capture
    std::fflush(stdout);                  // and so does what an earlier test printed through stdio
    saved_ = dup(STDOUT_FILENO);
    dup2(fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    // Hand on what was captured, test failure messages included.
    std::fflush(stdout);
    // Read while descriptor 1 still points at the file, because text() flushes pending output
    // there first.
    const std::string captured = text();
    dup2(saved_, STDOUT_FILENO);
    if (!captured.empty() && ::write(STDOUT_FILENO, captured.data(), captured.size()) < 0) {}
    close(saved_);
    close(fd_);
    unlink(path_.c_str());
}

std::string StdoutCapture::text() {
    // Lines leave through the sink's writer thread: what was printed so far is in the file once it is idle.
    flushLines(std::chrono::seconds(5));
    std::fflush(stdout);
    // Opening the file by its path gives a separate read position, so later captured writes still
    // append where they left off.
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void SimFixture::SetUp() {
    std::string error;
    dev = sim::Kolt4Sim::start({}, &error);
    ASSERT_TRUE(dev) << error;
}

void SimFixture::TearDown() {
    stopEngine();
    dev.reset();
}

void SimFixture::startEngine(Timing t, std::chrono::milliseconds sampling) {
    LinkEngine::Options options;
    options.path = dev->slavePath();
    options.timing = t;
    options.sampling = sampling;
    options.id = 1;
    // The callback holds its own shared pointer to the recorder, so an event arriving late still
    // has a live target.
    engine = std::make_unique<LinkEngine>(std::move(options), [s = sink](EngineEvent e) { s->record(e); });
    // A failed open passes this check after the full wait and is then reported by the next one.
    // Either failure returns from this helper only, not from the calling test.
    ASSERT_TRUE(sink->waitFor(EngineEvent::Kind::Connected, 1, std::chrono::seconds(5)) ||
                sink->count(EngineEvent::Kind::OpenFailed) > 0);
    ASSERT_EQ(sink->count(EngineEvent::Kind::OpenFailed), 0u);
}

void SimFixture::stopEngine() {
    // Makes a second call harmless, as when a test stops the engine itself and TearDown follows.
    if (!engine) return;
    engine->close();
    EXPECT_TRUE(engine->awaitEnd(std::chrono::seconds(3))) << "the link's thread ends once closed";
    engine.reset();
}

}  // namespace tarnlink::test
