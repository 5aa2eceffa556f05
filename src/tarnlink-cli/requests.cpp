#include "tarnlink-cli/requests.h"

namespace tarnlink::cli {
namespace {

using Kind = EngineEvent::Kind;
using namespace std::chrono_literals;

// The engine's keep-alive and clock-set off: only what is asked for goes out.
constexpr Timing ONE_SHOT{0ms, 0ms};

// unpack's answer to a packet it rejected.
bool damaged(const Bytes& msg) { return msg.size() == 1 && msg.front() == 0; }

Exchange gone(std::string cause, std::chrono::system_clock::time_point at) {
    Exchange x;
    x.end = Exchange::End::Gone;
    x.cause = std::move(cause);
    x.at = at;
    return x;
}

}  // namespace

Requests::Requests(serial::PortHandle port, Damaged damaged)
    : port_(std::move(port)), damaged_(std::move(damaged)), engine_(startEngine(port_, ONE_SHOT, events_)) {}

Requests::~Requests() {
    // Before the engine is let go: its own close would hand the drain to a
    // thread of its own and return before the port is given back.
    port_->close();
    // The closed port ends the link thread at once; none outlives the
    // command into the program's exit.
    engine_->awaitEnd(1s);
}

bool Requests::resolved() {
    if (unresolved_ > 0) --unresolved_;
    return unresolved_ == 0;
}

Exchange Requests::exchange(const Bytes& msg, std::uint8_t addr, std::optional<std::uint8_t> answer,
                            const Written& written, std::chrono::steady_clock::time_point until) {
    // The command's limit covers its write too.
    engine_->send(msg, addr, until);
    ++unresolved_;
    bool sent = false;
    bool told = false;
    auto tell = [&](const std::string& error) {
        if (told) return;
        told = true;
        if (written) written(error);
    };
    // Whether the frame went out, told once if it was not yet.
    auto done = [&](Exchange x) {
        x.written = sent || x.end == Exchange::End::Answered || x.end == Exchange::End::Taken;
        tell(x.written ? "" : x.end == Exchange::End::Gone ? x.cause : serial::writeTimedOut().text);
        return x;
    };
    // The frame's deadline is the limit itself: the link tells its fate
    // right at the limit, which a busy machine may bring a moment later.
    bool untaken = false;
    bool late = false;
    const auto notTaken = [&] {
        Exchange x;
        x.end = Exchange::End::NotTaken;
        x.at = std::chrono::system_clock::now();
        return done(std::move(x));
    };
    for (;;) {
        std::optional<EngineEvent> e = events_->next(until);
        if (!e) {
            if (!sent && !untaken && !late) {
                late = true;
                until += std::chrono::milliseconds(500);
                continue;
            }
            if (!sent) return notTaken();
            Exchange x;
            x.end = Exchange::End::NoReply;
            x.at = std::chrono::system_clock::now();
            return done(std::move(x));
        }
        switch (e->kind) {
        case Kind::Reply:
            if (damaged(e->msg)) {
                damaged_(e->frame);
            } else if (!late && answer && !e->msg.empty() && e->msg.front() == *answer) {
                Exchange x;
                x.end = Exchange::End::Answered;
                x.msg = std::move(e->msg);
                x.frame = std::move(e->frame);
                x.at = e->at;
                return done(std::move(x));
            }
            break;
        case Kind::Sent:
            if (!resolved()) break;
            sent = true;
            tell("");
            if (!answer || late) {
                // Past the limit a reply comes too late to count.
                Exchange x;
                x.end = answer ? Exchange::End::NoReply : Exchange::End::Taken;
                x.at = answer ? std::chrono::system_clock::now() : e->at;
                return done(std::move(x));
            }
            break;
        case Kind::SendFailed:
            if (!resolved()) break;
            if (e->result.status.err == serial::writeTimedOut().err) {  // the limit ran out: not taken
                untaken = true;
                if (late) return notTaken();
                break;
            }
            // A closed port is lost too; the loss that follows has the cause.
            if (e->result.status.err == serial::ERR_CLOSED) break;
            return done(gone(e->result.status.text, e->at));
        case Kind::Lost: return done(gone(e->cause, e->at));
        case Kind::OpenFailed: return done(gone(e->status.text, e->at));
        case Kind::Connected:
        case Kind::Closed: break;
        }
    }
}

std::optional<std::string> Requests::idle(std::chrono::steady_clock::time_point until) {
    while (std::optional<EngineEvent> e = events_->next(until)) {
        switch (e->kind) {
        case Kind::Reply:
            if (damaged(e->msg)) damaged_(e->frame);
            break;
        case Kind::Sent:
        case Kind::SendFailed: resolved(); break;
        case Kind::Lost: return e->cause;
        case Kind::OpenFailed: return e->status.text;
        case Kind::Connected:
        case Kind::Closed: break;
        }
    }
    return std::nullopt;
}

}  // namespace tarnlink::cli
