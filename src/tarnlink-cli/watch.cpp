#include "tarnlink-cli/watch.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "serial/device.h"
#include "slip/packet.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/replies.h"

namespace tarnlink::cli {
namespace {

// What the workers report, as tarnlink-cli says it: write failures on
// standard error; a hang-up is left to the reader, which ends the watch.
class WatchSink : public WorkerSink {
public:
    explicit WatchSink(std::string path) : path_(std::move(path)) {}
    void showText(PanelText) override {}
    void flash(std::chrono::milliseconds) override {}
    void portLost(serial::PortHandle, std::string) override {}
    void sent(const Bytes& msg, std::uint8_t, const serial::IoResult&) override {
        if (msg.empty() || msg[0] != CMD_KEEP_ALIVE) return;
        {
            std::lock_guard lock(mu_);
            keptAlive_ = true;
        }
        cv_.notify_all();
    }
    // Until the first keep-alive went out (or failed), at most `bound`.
    void awaitFirstKeepAlive(std::chrono::milliseconds bound) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, bound, [this] { return keptAlive_; });
    }
    void writeFailed(const Bytes& msg, const serial::IoResult& r) override {
        if (serial::isHangup(r, false)) return;
        const char* what = !msg.empty() && msg[0] == CMD_KEEP_ALIVE ? "keep-alive" : "clock-set";
        errorLine(path_ + ": " + what + " not sent: " + r.status.text);
    }

private:
    std::string path_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool keptAlive_ = false;
};

}  // namespace

int watch(const serial::PortHandle& port, Printer& out, bool keepalive, const std::atomic<bool>& stopped,
          WatchTiming timing) {
    int status = EXIT_OK;
    ConnectionState cs;
    cs.ser.replace(port);
    cs.connected = true;
    {
        auto sink = std::make_shared<WatchSink>(port->path());
        std::jthread keepingAlive(keepAlive, std::ref(cs), sink, timing);
        // The keep-alive first, then the clock-set, as the watch always sent
        // them; the keep-alive's write ends within its timeout.
        sink->awaitFirstKeepAlive(serial::WRITE_TIMEOUT + 400ms);
        std::jthread settingClock(clockSync, std::ref(cs), sink, timing);
        ReplyReader replies(port);
        for (;;) {
            Received got = replies.next();
            if (!got.msg) {
                if (!stopped.load()) {
                    status = EXIT_GONE;
                    out.failure(port->path(), "watch", "gone",
                                {port->path() + ": the device went away: " +
                                 (got.end.ok() ? std::string(serial::HANGUP_TEXT) : got.end.status.text)});
                }
                break;
            }
            const Bytes& msg = *got.msg;
            if (msg.empty() || (msg[0] == CMD_KEEP_ALIVE && !keepalive) || replyName(msg).empty()) continue;
            out.reply(port->path(), msg, std::time(nullptr));
        }
        // Before the workers are stopped and joined: the close wakes them
        // from a write that a device taking nothing would never finish.
        cs.connected = false;
        port->close();
    }
    return status;
}

}  // namespace tarnlink::cli
