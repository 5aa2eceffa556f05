// A simulated KOLT-4 on a pseudo-terminal, for tests, the demo and anyone
// without the hardware.
//
// The monitor opens slavePath() like a real port. The simulator decodes every
// frame it receives, records it with whether its checksum held, and answers
// the commands as the device does (replies to address 0x02, header
// 00 02 FF FF FF FF). Fault modes shape the replies on request.
//
// The simulator keeps its own descriptor of the slave side open while it is
// plugged in: without it the master side reports EIO whenever no monitor has
// the port open. The monitor's exclusive access still works (the simulator
// takes no lock), but its hang-up on close does not reach the master; hangUp()
// is the way to make the port go away, and comeBack() brings the device back
// on a new pseudo-terminal, optionally behind the same symbolic link, as a USB
// device that is unplugged and plugged in again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_model.h"
#include "slip/slip.h"

namespace tarnlink::sim {

struct SimOptions {
    std::uint16_t temperature = DEFAULT_TEMPERATURE;
    bool split = false;        // every reply over several writes
    bool join = false;         // two replies in one write
    bool silent = false;       // record frames, answer nothing
    std::optional<Ramp> ramp;  // a temperature curve that starts with the simulator
};

// One frame received from the monitor: the decoded packet and whether its
// checksum held.
struct RxFrame {
    Bytes packet;
    bool checksumOk = false;
};

class Kolt4Sim {
public:
    // Receives one line per event: "rx <hex> ok|bad" for each frame received
    // and "tx <hex>" for each write. Called on the simulator's thread.
    using Observer = std::function<void(const std::string& line)>;

    // Opens a pseudo-terminal and starts answering. Null on failure, with the
    // cause in *error.
    static std::unique_ptr<Kolt4Sim> start(const SimOptions& options, std::string* error, Observer observer = nullptr);
    ~Kolt4Sim();
    Kolt4Sim(const Kolt4Sim&) = delete;
    Kolt4Sim& operator=(const Kolt4Sim&) = delete;

    // The pseudo-terminal the monitor opens; it changes with comeBack().
    std::string slavePath() const;

    // Makes `path` a symbolic link to the port, replacing a stale link but
    // never anything else; comeBack() links it again. False with the cause.
    bool linkAt(const std::string& path, std::string* error);
    // The link, "" when there is none.
    std::string linkPath() const;
    // Removes the link if it still leads to this simulator's port.
    void removeLink();

    // The USB serial number a listing of the device would show ("" for none);
    // a pseudo-terminal has no USB identity, so the tests' listings read it here.
    std::string serialNumber() const;
    void setSerialNumber(std::string serialNumber);

    void setTemperature(std::uint16_t raw);  // ends a ramp
    void startRamp(const Ramp& ramp);        // from now on
    void setSplit(bool on);                  // replies in pieces of SPLIT_PIECE bytes, SPLIT_GAP apart
    void setJoin(bool on);                   // a reply waits for the next and both go out in one write;
                                             // switching off sends a waiting reply
    void setSilent(bool on);

    // One-shot faults for the next reply.
    void damageNextChecksum();  // checksum byte off by one
    void invalidEscapeNext();   // frame ends in DB C0 instead of C0
    void garbageNext();         // GARBAGE written before the frame, in the same write

    // Stops (or restarts) output on the terminal, as a device that takes no
    // bytes: the monitor's writes find no room until it is switched off.
    // Replies still go out.
    bool setStalled(bool on);

    // Removes the link and closes the master side: the monitor's port hangs
    // up and its node goes away.
    void hangUp();
    bool hungUp() const;

    // After hangUp(): the device is back on a new pseudo-terminal, linked at
    // `link` ("" for the link it had, if any). For `locked` the new node
    // refuses to be opened (mode 000), as a node does before udev gives it
    // its group. Keeps the device's clock, log and received frames.
    bool comeBack(std::string* error, const std::string& link = "",
                  std::chrono::milliseconds locked = std::chrono::milliseconds(0));

    // Writes bytes as they are, or a message packed for address 0x02.
    bool sendRaw(std::span<const std::uint8_t> bytes);
    bool sendMessage(std::span<const std::uint8_t> msg);

    // Frames received so far, in order.
    std::vector<RxFrame> frames() const;
    // Waits until at least n frames were received; false on timeout.
    bool waitForFrames(std::size_t n, std::chrono::milliseconds timeout) const;
    // Waits until at least n frames were received and answered (or found to
    // need no answer), so a one-shot fault armed afterwards meets a later reply.
    bool waitForHandled(std::size_t n, std::chrono::milliseconds timeout) const;

    // The device's clock and log.
    std::uint32_t clock() const;
    void setClock(std::uint32_t secs);
    std::vector<LogRecord> log() const;
    void addEvent(std::uint8_t value);

    static constexpr std::size_t SPLIT_PIECE = 3;
    static constexpr std::chrono::milliseconds SPLIT_GAP{15};
    static constexpr std::uint8_t GARBAGE[] = {0x11, 0xA5, 0xDB, 0x5A, 0x7E};

private:
    Kolt4Sim(int wakeRead, int wakeWrite, const SimOptions& options, Observer observer);
    // Opens a new pseudo-terminal and starts answering on it.
    bool plugIn(std::string* error, std::chrono::milliseconds locked);
    bool makeLink(const std::string& path, std::string* error);  // writeMu_ held
    // Whether the symbolic link `link` reads `node`.
    static bool leadsTo(const std::string& link, const std::string& node);
    void unlinkOwn();  // writeMu_ held
    void run();
    void onBytes(std::span<const std::uint8_t> bytes);
    void onFrame(const Bytes& packet);
    void reply(const Bytes& msg);
    bool writeLocked(std::span<const std::uint8_t> bytes);  // writeMu_ held
    void stopThread();
    void emit(const std::string& line);

    const Observer observer_;

    // The device's state and the fault modes.
    mutable std::mutex stateMu_;
    DeviceModel model_;
    bool split_;
    bool join_;
    bool silent_;
    bool badSumNext_ = false;
    bool badEscNext_ = false;
    bool garbageNext_ = false;

    // Writes to the master, its closing and the reply held for joining; the
    // port's path, link and serial number.
    mutable std::mutex writeMu_;
    int master_ = -1;
    int slave_ = -1;
    Bytes held_;
    std::string slavePath_;
    std::string link_;
    std::string serialNumber_;
    // While the new node refuses opens: when it opens up, and its mode then.
    // Set before the thread starts; the thread's own afterwards.
    std::chrono::steady_clock::time_point unlockAt_{};
    unsigned unlockMode_ = 0;

    // Frames received.
    mutable std::mutex rxMu_;
    mutable std::condition_variable rxCv_;
    std::vector<RxFrame> frames_;
    std::size_t handled_ = 0;

    _sdstate decoder_;  // simulator thread only
    int wakeRead_;
    int wakeWrite_;
    std::thread thread_;
};

}  // namespace tarnlink::sim
