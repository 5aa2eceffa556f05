#include "tarnlink-cli/sample.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "slip/packet.h"
#include "tarnlink-cli/replies.h"
#include "utils/journal_reply.h"

namespace tarnlink::cli {
namespace {

using Steady = std::chrono::steady_clock;

std::string seconds(std::chrono::milliseconds d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(d.count()) / 1000.0);
    return text;
}

// What the reader thread hands over: the messages as they arrive, and how
// the reading ended.
class Inbox {
public:
    void put(Received got) {
        {
            std::lock_guard lock(mu_);
            if (got.msg) queue_.push_back(std::move(got));
            else end_ = std::move(got.end), ended_ = true;
        }
        cv_.notify_all();
    }
    // Waits until `until` or the end of reading; true when reading ended.
    bool sleepUntil(Steady::time_point until) {
        std::unique_lock lock(mu_);
        return cv_.wait_until(lock, until, [this] { return ended_; });
    }
    // The next message by `until`; none at that time or at the end of reading.
    std::optional<Received> next(Steady::time_point until) {
        std::unique_lock lock(mu_);
        cv_.wait_until(lock, until, [this] { return ended_ || !queue_.empty(); });
        if (queue_.empty()) return std::nullopt;
        Received got = std::move(queue_.front());
        queue_.pop_front();
        return got;
    }
    // Messages still queued: late answers to requests already reported as missed.
    std::deque<Received> takeAll() {
        std::lock_guard lock(mu_);
        return std::exchange(queue_, {});
    }
    bool ended() const {
        std::lock_guard lock(mu_);
        return ended_;
    }
    serial::IoResult end() const {
        std::lock_guard lock(mu_);
        return end_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Received> queue_;
    bool ended_ = false;
    serial::IoResult end_;
};

}  // namespace

int sampleTemperature(const serial::PortHandle& port, Printer& out, const Sampling& sampling,
                      const std::atomic<bool>& stopped, const JournalTo& to) {
    journal::Journal off;
    journal::Journal& j = to.journal ? *to.journal : off;
    const std::string& path = port->path();
    Inbox inbox;
    // Reads until the port closes or hangs up; the close below ends it.
    std::jthread reading([&inbox, port] {
        ReplyReader replies(port);
        for (;;) {
            Received got = replies.next();
            const bool last = !got.msg;
            inbox.put(std::move(got));
            if (last) return;
        }
    });

    // Damaged frames are journaled wherever they turn up, as `temp` does.
    auto damaged = [&](const Received& got) {
        if (got.msg->size() != 1 || got.msg->front() != 0) return false;
        j.link(to.device, journal::LinkEvent::DamagedFrame, {}, got.packet);
        return true;
    };

    unsigned long sent = 0;
    unsigned long readings = 0;
    std::optional<std::string> goneCause;  // the device went away
    Steady::time_point due = Steady::now();
    while (sampling.count == 0 || sent < sampling.count) {
        if (inbox.sleepUntil(due)) break;
        for (const Received& late : inbox.takeAll()) damaged(late);

        ++sent;
        const Steady::time_point sentAt = Steady::now();
        const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
        const serial::IoResult w = port->write(frame, sentAt + sampling.timeout);
        // Recorded once the write is done: a command the device never took says why.
        j.sent(to.device, "temp", packetOf(frame), w.ok() ? "" : w.status.text);
        if (!w.ok() && w.status.err != serial::writeTimedOut().err) {
            if (!stopped.load()) goneCause = w.status.text;
            break;
        }
        if (!w.ok()) {
            errorLine(path + ": the device took no data within " + seconds(sampling.timeout));
            j.link(to.device, journal::LinkEvent::WriteTimedOut, w.status.text);
        } else {
            bool answered = false;
            while (!answered) {
                std::optional<Received> got = inbox.next(sentAt + sampling.timeout);
                if (!got) break;
                if (damaged(*got) || got->msg->empty() || got->msg->front() != CMD_TEMPERATURE) continue;
                const std::time_t at = std::time(nullptr);
                j.reply(to.device, journalReply(*got->msg, got->packet, at,
                                                std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    Steady::now() - sentAt)));
                out.reply(path, *got->msg, at);
                ++readings;
                answered = true;
            }
            if (!answered && inbox.ended()) break;
            if (!answered) errorLine(path + ": no reply within " + seconds(sampling.timeout));
        }
        // The next request on the interval's grid, never two at once after a
        // long wait.
        const Steady::time_point now = Steady::now();
        due += sampling.every;
        if (due <= now) due += (now - due) / sampling.every * sampling.every + sampling.every;
    }

    const bool ended = inbox.ended();
    if (ended && !stopped.load() && !goneCause) {
        const serial::IoResult end = inbox.end();
        goneCause = end.ok() ? std::string(serial::HANGUP_TEXT) : end.status.text;
    }
    port->close();
    reading.join();
    if (goneCause) {
        out.failure(path, "temp", "gone", {path + ": the device went away: " + *goneCause});
        j.link(to.device, journal::LinkEvent::Lost, *goneCause);
        return EXIT_GONE;
    }
    j.link(to.device, journal::LinkEvent::Disconnected, "tarnlink-cli is done");
    if (stopped.load()) return EXIT_OK;
    return readings > 0 ? EXIT_OK : EXIT_NO_REPLY;
}

}  // namespace tarnlink::cli
