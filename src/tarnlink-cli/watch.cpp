#include "tarnlink-cli/watch.h"

#include <memory>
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
    void writeFailed(const Bytes& msg, const serial::IoResult& r) override {
        if (serial::isHangup(r, false)) return;
        const char* what = !msg.empty() && msg[0] == CMD_KEEP_ALIVE ? "keep-alive" : "clock-set";
        errorLine(path_ + ": " + what + " not sent: " + r.status.text);
    }

private:
    std::string path_;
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
        std::jthread settingClock(clockSync, std::ref(cs), sink, timing);
        ReplyReader replies(port);
        for (;;) {
            Received got = replies.next();
            if (!got.msg) {
                if (!stopped.load()) {
                    status = EXIT_GONE;
                    errorLine(port->path() + ": the device went away: " +
                              (got.end.ok() ? std::string(serial::HANGUP_TEXT) : got.end.status.text));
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
