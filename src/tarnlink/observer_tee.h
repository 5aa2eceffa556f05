// One LinkObserver that tells two others, in order: the session's journal
// and the window's trend both hear of everything that happens on the link.
#pragma once

#include <memory>

#include "link/link_events.h"

namespace tarnlink {

// Passes each link event on to two observers through one private template: every override wraps
// its own call in a lambda, and each() runs that on the first observer, then on the second. Both
// calls happen on the caller's thread before the override returns, so a slow observer holds up the
// caller, and a slow first one also delays the second. The tee takes no lock and keeps no state
// besides the two pointers.
class ObserverTee : public LinkObserver {
public:
    // Either may be null.
    ObserverTee(std::shared_ptr<LinkObserver> first, std::shared_ptr<LinkObserver> second)
        : a_(std::move(first)), b_(std::move(second)) {}

    void connected(const std::string& path, const std::string& serial) override {
        each([&](LinkObserver& o) { o.connected(path, serial); });
    }
    void disconnected(const std::string& path, DownReason why, const std::string& cause) override {
        each([&](LinkObserver& o) { o.disconnected(path, why, cause); });
    }
    void waiting(const std::string& path) override {
        each([&](LinkObserver& o) { o.waiting(path); });
    }
    void reconnected(const std::string& path, const std::string& lostPath, const std::string& serial) override {
        each([&](LinkObserver& o) { o.reconnected(path, lostPath, serial); });
    }
    void openFailed(const std::string& path, const std::string& serial, const std::string& cause) override {
        each([&](LinkObserver& o) { o.openFailed(path, serial, cause); });
    }
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override {
        each([&](LinkObserver& o) { o.sent(msg, addr, r); });
    }
    void writeTimedOut(const Bytes& msg) override {
        each([&](LinkObserver& o) { o.writeTimedOut(msg); });
    }
    void damagedFrame(const Bytes& frame) override {
        each([&](LinkObserver& o) { o.damagedFrame(frame); });
    }
    void reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point at) override {
        each([&](LinkObserver& o) { o.reply(msg, frame, at); });
    }
    void silent(std::chrono::milliseconds after) override {
        each([&](LinkObserver& o) { o.silent(after); });
    }
    void answering() override {
        each([&](LinkObserver& o) { o.answering(); });
    }

private:
    // The lambdas capture the event's arguments by reference, which works because f runs here and
    // is never stored.
    template <class F>
    void each(F f) {
        // A null observer is skipped. An exception from the first would keep the second from
        // hearing the event.
        if (a_) f(*a_);
        if (b_) f(*b_);
    }
    std::shared_ptr<LinkObserver> a_, b_;
};

}  // namespace tarnlink
