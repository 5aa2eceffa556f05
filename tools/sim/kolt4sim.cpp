// The simulator's thread: reads the master side, decodes and records frames,
// and writes the replies shaped by the fault modes.
#include "sim/kolt4sim.h"

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "sim/pty.h"
#include "slip/packet.h"

namespace tarnlink::sim {

namespace {

// Builds one observer line. Each byte takes a space and two hex digits, so prefix "rx" and the
// byte 0x0A give "rx 0A"; hex holds those three characters and the terminating NUL.
std::string hexLine(const char* prefix, std::span<const std::uint8_t> bytes) {
    std::string line = prefix;
    char hex[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    return line;
}

// A valid packet has at least 7 bytes, the 6-byte header and the checksum. The size test comes
// first because it also keeps size() - 1 from wrapping on an empty packet.
bool checksumHolds(const Bytes& packet) {
    return packet.size() >= 7 && sum(std::span(packet).first(packet.size() - 1)) == packet.back();
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Total time a write may wait for the monitor to make room.
constexpr int WRITE_PATIENCE_MS = 1000;

}  // namespace

std::unique_ptr<Kolt4Sim> Kolt4Sim::start(const SimOptions& options, std::string* error, Observer observer) {
    int wake[2];
    if (pipe(wake) != 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Both ends must not block: stopThread() empties the pipe by reading until a read fails, which
    // on a blocking pipe would wait forever.
    for (int fd : wake) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    std::unique_ptr<Kolt4Sim> sim(new Kolt4Sim(wake[0], wake[1], options, std::move(observer)));
    // On failure the unique_ptr destroys the object, and its destructor closes both pipe ends even
    // though no thread was started.
    if (!sim->plugIn(error, std::chrono::milliseconds(0))) return nullptr;
    return sim;
}

Kolt4Sim::Kolt4Sim(int wakeRead, int wakeWrite, const SimOptions& options, Observer observer)
    : observer_(std::move(observer)),
      model_(options.temperature),
      split_(options.split),
      join_(options.join),
      silent_(options.silent),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite) {
    // The ramp's time counts from construction, shortly before the port exists.
    if (options.ramp) model_.startRamp(*options.ramp);
}

// Expects no running thread and no open port, as after construction or hangUp(). Everything the
// new thread reads is set before it is started at the end.
bool Kolt4Sim::plugIn(std::string* error, std::chrono::milliseconds locked) {
    Pty pty;
    if (!openPty(pty, error)) return false;
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    // The lock-out is armed only if the mode could be read and cleared; otherwise the node simply
    // stays open to the monitor. The saved mode is what run() restores.
    if (locked.count() > 0) {
        struct stat st {};
        if (::stat(pty.slavePath.c_str(), &st) == 0 && ::chmod(pty.slavePath.c_str(), 0) == 0) {
            unlockMode_ = st.st_mode & 07777;
            unlockAt_ = std::chrono::steady_clock::now() + locked;
        }
    }
    std::lock_guard lock(writeMu_);
    master_ = pty.master;
    slave_ = pty.slave;
    slavePath_ = pty.slavePath;
    // A fresh decoder, so half a frame from before a hang-up is not joined to the first bytes on
    // the new port.
    decoder_ = _sdstate{};
    thread_ = std::thread([this] { run(); });
    return true;
}

Kolt4Sim::~Kolt4Sim() {
    hangUp();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

// Wakes run() out of its poll through the pipe and waits for it to end. The caller must not hold
// writeMu_ or stateMu_, which the thread may need to finish a reply, and must not be the
// simulator's thread, which cannot join itself.
void Kolt4Sim::stopThread() {
    if (!thread_.joinable()) return;
    const char one = 1;
    while (::write(wakeWrite_, &one, 1) < 0 && errno == EINTR) {}
    thread_.join();
    // Empty the pipe for a thread started later.
    char buf[16];
    // A byte left behind would make the next thread's first poll report the wake-up pipe and end
    // it at once.
    while (::read(wakeRead_, buf, sizeof buf) > 0) {}
}

void Kolt4Sim::emit(const std::string& line) {
    if (observer_) observer_(line);
}

// The thread's loop: sleeps in poll until the monitor sends, the wake-up pipe is written, or a
// locked node is due to open. Without a lock-out the timeout is -1, so an idle simulator uses no
// processor time.
void Kolt4Sim::run() {
    std::uint8_t buf[256];
    for (;;) {
        int timeout = -1;
        if (unlockAt_ != std::chrono::steady_clock::time_point{}) {
            // Rounded up, so 0.4 ms left gives a timeout of 1 rather than 0; the loop neither
            // spins nor unlocks early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(unlockAt_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::chmod(slavePath().c_str(), unlockMode_);
                // The zero time point means no lock-out is pending, which returns the next pass to
                // an unlimited wait.
                unlockAt_ = {};
                continue;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready == 0) continue;
        // Checked before the master, so a stop request wins even when received bytes are waiting.
        if (fds[1].revents != 0) return;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            onBytes(std::span(buf, static_cast<std::size_t>(n)));
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // The slave side is held open, so this does not happen in use;
            // should it, stop rather than spin.
            return;
        }
    }
}

// Bytes may arrive in any division: an incomplete frame stays in decoder_ until a later read
// completes it.
void Kolt4Sim::onBytes(std::span<const std::uint8_t> bytes) {
    slipAppend(decoder_, bytes);
    // Every complete frame in the buffer, not one per read: the device does
    // not lag behind the monitor. A call that consumed nothing found no frame.
    for (;;) {
        const std::size_t before = decoder_.buf.size();
        const Bytes packet = slipDec(decoder_);
        if (decoder_.buf.size() == before) break;
        // An empty result that did consume bytes yields no frame to record, but the loop goes on,
        // since a complete frame may follow it.
        if (!packet.empty()) onFrame(packet);
    }
}

// The model acts first, then the frame is recorded, then the reply is written, then the frame
// counts as handled. So whoever waitForFrames() wakes already sees the clock or log change, while
// the reply may still be on its way; waitForHandled() covers that too.
void Kolt4Sim::onFrame(const Bytes& packet) {
    const bool ok = checksumHolds(packet);
    emit(hexLine("rx", packet) + (ok ? " ok" : " bad"));

    Bytes msg;
    {
        std::lock_guard lock(stateMu_);
        if (ok) msg = model_.answer(packet);
    }
    {
        std::lock_guard lock(rxMu_);
        frames_.push_back({packet, ok});
    }
    rxCv_.notify_all();
    // No lock is held here, because reply() may sleep between pieces or wait for room.
    if (!msg.empty()) reply(msg);
    {
        std::lock_guard lock(rxMu_);
        ++handled_;
    }
    rxCv_.notify_all();
}

void Kolt4Sim::reply(const Bytes& msg) {
    bool split, badSum, badEsc, garbage;
    {
        std::lock_guard lock(stateMu_);
        // Leaves before the one-shot flags are taken, so a fault armed during silence stays armed
        // for the first reply after it.
        if (silent_) return;
        split = split_;
        // exchange reads and clears each flag under the lock, so a fault hits exactly one reply,
        // and several armed together all hit the same one.
        badSum = std::exchange(badSumNext_, false);
        badEsc = std::exchange(badEscNext_, false);
        garbage = std::exchange(garbageNext_, false);
    }

    Bytes pkt = packetOf(msg, ADDR_CMD);
    // Done before framing, so the wrong value is still escaped properly: a checksum of BF becomes
    // C0 and does not end the frame early. FF wraps to 00.
    if (badSum) ++pkt.back();
    Bytes frame = slipEnc(pkt);
    if (badEsc) frame.insert(frame.end() - 1, ESC_SYMB);  // DB C0: an invalid escape
    if (garbage) frame.insert(frame.begin(), std::begin(GARBAGE), std::end(GARBAGE));

    // Lock order is writeMu_ first, then stateMu_, here and in setJoin(); taking them the other
    // way round could deadlock.
    std::lock_guard lock(writeMu_);
    bool join;
    {
        // Read under writeMu_ so that a reply cannot be held after setJoin(false)
        // has sent the one waiting.
        std::lock_guard state(stateMu_);
        join = join_;
    }
    if (join) {
        // The first reply is only stored and nothing is written. The second gets it put in front,
        // so held frames of 14 and 12 bytes leave as one of 26, oldest first.
        if (held_.empty()) {
            held_ = std::move(frame);
            return;
        }
        frame.insert(frame.begin(), held_.begin(), held_.end());
        held_.clear();
    }
    if (!split) {
        writeLocked(frame);
        return;
    }
    // A 14-byte frame goes out as 3, 3, 3, 3 and 2 bytes with four gaps, about 60 ms in all.
    // writeMu_ stays held throughout, so no other write lands between the pieces, and callers
    // needing it wait that long.
    for (std::size_t at = 0; at < frame.size(); at += SPLIT_PIECE) {
        if (at > 0) std::this_thread::sleep_for(SPLIT_GAP);
        const std::size_t len = std::min(SPLIT_PIECE, frame.size() - at);
        if (!writeLocked(std::span(frame).subspan(at, len))) return;
    }
}

// Returns true only when every byte was accepted. The observer is called with writeMu_ held, so it
// must not call methods that take this mutex, such as slavePath().
bool Kolt4Sim::writeLocked(std::span<const std::uint8_t> bytes) {
    if (master_ < 0) return false;
    // One write() when the monitor keeps up; should its input queue be full,
    // the rest follows when there is room, for at most WRITE_PATIENCE_MS.
    std::size_t done = 0;
    // Never reset after progress, so the limit covers the whole call: at 50 per poll, at most 20
    // waits.
    int waited = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waited < WRITE_PATIENCE_MS) {
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, 50);
            waited += 50;
            continue;
        }
        // Shows only the bytes that were not accepted; those already written are not listed.
        emit(hexLine("tx-failed", bytes.subspan(done)));
        return false;
    }
    emit(hexLine("tx", bytes));
    return true;
}

void Kolt4Sim::setTemperature(std::uint16_t raw) {
    std::lock_guard lock(stateMu_);
    model_.setTemperature(raw);
}

void Kolt4Sim::startRamp(const Ramp& ramp) {
    std::lock_guard lock(stateMu_);
    model_.startRamp(ramp);
}

void Kolt4Sim::setSplit(bool on) {
    std::lock_guard lock(stateMu_);
    split_ = on;
}

// writeMu_ is held from the change of mode to the sending of the waiting reply, so no newer reply
// can overtake it.
void Kolt4Sim::setJoin(bool on) {
    std::lock_guard lock(writeMu_);
    {
        std::lock_guard state(stateMu_);
        join_ = on;
    }
    if (on) return;
    if (!held_.empty()) writeLocked(held_);
    held_.clear();
}

void Kolt4Sim::setSilent(bool on) {
    std::lock_guard lock(stateMu_);
    silent_ = on;
}

void Kolt4Sim::damageNextChecksum() {
    std::lock_guard lock(stateMu_);
    badSumNext_ = true;
}

void Kolt4Sim::invalidEscapeNext() {
    std::lock_guard lock(stateMu_);
    badEscNext_ = true;
}

void Kolt4Sim::garbageNext() {
    std::lock_guard lock(stateMu_);
    garbageNext_ = true;
}

// Suspends output on the slave side, which is the monitor's sending direction; replies enter
// through the master and are unaffected. False when the device is unplugged.
bool Kolt4Sim::setStalled(bool on) {
    std::lock_guard lock(writeMu_);
    return slave_ >= 0 && tcflow(slave_, on ? TCOOFF : TCOON) == 0;
}

void Kolt4Sim::hangUp() {
    {
        // The path goes first, as a device's node does.
        std::lock_guard lock(writeMu_);
        unlinkOwn();
    }
    // Called without writeMu_, since the thread may be waiting for it to write a reply or look up
    // the path. It must end before the descriptors it uses are closed.
    stopThread();
    std::lock_guard lock(writeMu_);
    // Closing the master hangs up every descriptor of the slave side.
    closeFd(master_);
    closeFd(slave_);
    // A reply waiting for its partner is dropped, and a pending unlock is cancelled so that it
    // cannot change the mode of the next node. link_ is kept for comeBack().
    held_.clear();
    unlockAt_ = {};
}

bool Kolt4Sim::comeBack(std::string* error, const std::string& link, std::chrono::milliseconds locked) {
    if (!hungUp()) {
        if (error) *error = "the device is plugged in";
        return false;
    }
    // If only the link fails afterwards, the result is false but the device is plugged in and
    // answering.
    if (!plugIn(error, locked)) return false;
    std::lock_guard lock(writeMu_);
    const std::string at = link.empty() ? link_ : link;
    return at.empty() || makeLink(at, error);
}

bool Kolt4Sim::linkAt(const std::string& path, std::string* error) {
    std::lock_guard lock(writeMu_);
    return makeLink(path, error);
}

bool Kolt4Sim::makeLink(const std::string& path, std::string* error) {
    // Replace a stale link from an earlier run, never anything else: not a
    // file, and not a link that leads to a live device node (another
    // simulator's pseudo-terminal), whose owner would lose it.
    struct stat st {};
    // lstat looks at the link itself, stat at what it leads to. A dangling link fails the stat and
    // is replaced, as is one already leading to our own port. A regular file is skipped here, and
    // symlink then fails because the path exists.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode) && !leadsTo(path, slavePath_)) {
            if (error) *error = "cannot link " + path + ": it leads to a device in use (another kolt4sim?)";
            return false;
        }
        ::unlink(path.c_str());
    }
    if (::symlink(slavePath_.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot link " + path + ": " + std::strerror(errno);
        return false;
    }
    link_ = path;
    return true;
}

// Compares the link's text without resolving it, so it works even when the node is gone. readlink
// adds no terminating NUL, hence the explicit length.
bool Kolt4Sim::leadsTo(const std::string& link, const std::string& node) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == node;
}

void Kolt4Sim::unlinkOwn() {
    // Another simulator may have taken the path since (after our hang-up).
    if (!link_.empty() && leadsTo(link_, slavePath_)) ::unlink(link_.c_str());
}

void Kolt4Sim::removeLink() {
    std::lock_guard lock(writeMu_);
    unlinkOwn();
}

std::string Kolt4Sim::slavePath() const {
    std::lock_guard lock(writeMu_);
    return slavePath_;
}

std::string Kolt4Sim::linkPath() const {
    std::lock_guard lock(writeMu_);
    return link_;
}

std::string Kolt4Sim::serialNumber() const {
    std::lock_guard lock(writeMu_);
    return serialNumber_;
}

void Kolt4Sim::setSerialNumber(std::string serialNumber) {
    std::lock_guard lock(writeMu_);
    serialNumber_ = std::move(serialNumber);
}

bool Kolt4Sim::hungUp() const {
    std::lock_guard lock(writeMu_);
    return master_ < 0;
}

// Bypasses the fault modes: the bytes are not split, joined or silenced, use up no one-shot fault,
// and go out ahead of a reply held for joining.
bool Kolt4Sim::sendRaw(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(writeMu_);
    return writeLocked(bytes);
}

bool Kolt4Sim::sendMessage(std::span<const std::uint8_t> msg) { return sendRaw(slipEnc(packetOf(msg, ADDR_CMD))); }

std::vector<RxFrame> Kolt4Sim::frames() const {
    std::lock_guard lock(rxMu_);
    return frames_;
}

// The predicate is tested before waiting, so frames that came earlier count. n is a total since
// construction, not a number of new frames.
bool Kolt4Sim::waitForFrames(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(rxMu_);
    return rxCv_.wait_for(lock, timeout, [&] { return frames_.size() >= n; });
}

bool Kolt4Sim::waitForHandled(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(rxMu_);
    return rxCv_.wait_for(lock, timeout, [&] { return handled_ >= n; });
}

std::uint32_t Kolt4Sim::clock() const {
    std::lock_guard lock(stateMu_);
    return model_.clock();
}

void Kolt4Sim::setClock(std::uint32_t secs) {
    std::lock_guard lock(stateMu_);
    model_.setClock(secs);
}

std::vector<LogRecord> Kolt4Sim::log() const {
    std::lock_guard lock(stateMu_);
    return model_.log();
}

void Kolt4Sim::addEvent(std::uint8_t value) {
    std::lock_guard lock(stateMu_);
    model_.addEvent(value);
}

}  // namespace tarnlink::sim
