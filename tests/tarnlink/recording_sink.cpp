/*
 * Records worker events under a lock, redirects standard output into a temporary file, and runs a
 * simulated device with workers on one shared connection state. Worker callbacks append events and
 * wake waiting tests, which count them by kind. Fixture tear-down ends the workers before the
 * simulator goes.
 */
#include "recording_sink.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "sink/line_sink.h"
#include "slip/packet.h"

namespace tarnlink::test {

void RecordingSink::add(SinkEvent e) {
    {
        std::lock_guard lock(mu_);
        events_.push_back(std::move(e));
    }
    cv_.notify_all();
}

std::vector<SinkEvent> RecordingSink::events() const {
    std::lock_guard lock(mu_);
    return events_;
}

std::size_t RecordingSink::count(SinkEvent::Kind k) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const SinkEvent& e : events_) n += e.kind == k;
    return n;
}

// Counts over the whole history, so events recorded before the call count too; false means the
// timeout passed first.
bool RecordingSink::waitFor(SinkEvent::Kind k, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
        std::size_t c = 0;
        for (const SinkEvent& e : events_) c += e.kind == k;
        return c >= n;
    });
}

Bytes commandPacket(std::uint8_t code) {
    Bytes pkt{0x00, ADDR_CMD, 0xFF, 0xFF, 0xFF, 0xFF, code};
    // The sum covers the seven bytes before it, so it goes in last as the eighth.
    pkt.push_back(sum(pkt));
    return pkt;
}

StdoutCapture::StdoutCapture() {
    char tmpl[] = "/tmp/tarnlink-stdout-XXXXXX";
    fd_ = mkstemp(tmpl);
    path_ = tmpl;
    flushLines(std::chrono::seconds(5));  // earlier lines stay out of the capture
    saved_ = dup(STDOUT_FILENO);
    dup2(fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    // Hand on what was captured, test failure messages included.
    std::fflush(stdout);
    // Read while descriptor 1 still points at the file, so pending lines flush into it.
    const std::string captured = text();
    dup2(saved_, STDOUT_FILENO);
    if (!captured.empty() && ::write(STDOUT_FILENO, captured.data(), captured.size()) < 0) {
    }
    close(saved_);
    close(fd_);
    unlink(path_.c_str());
}

std::string StdoutCapture::text() {
    // Lines leave through the sink's writer thread: what was printed so far is in the file once it is idle.
    flushLines(std::chrono::seconds(5));
    std::fflush(stdout);
    // A separate open reads from the start without moving the write offset of fd_.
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
    cs.connected = false;
    cs.ser.close();  // frees a receiver blocked in its read
    for (std::jthread& w : workers) w.request_stop();
    // Destroying a jthread joins it, so the port is closed first.
    workers.clear();
    dev.reset();
}

void SimFixture::connectDirect() {
    serial::OpenResult r = serial::openPort(dev->slavePath());
    ASSERT_TRUE(r.ok()) << r.status.text;
    cs.ser.replace(r.port);
    // Set last, so whoever sees the flag finds the port in place.
    cs.connected = true;
}

// Passes the sink held now; a derived fixture must swap it beforehand.
void SimFixture::startWorkers(Timing t) { workers = tarnlink::startWorkers(cs, sink, t); }

}  // namespace tarnlink::test
