#include "journal/writer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "base/fd.h"
#include "base/path_text.h"
#include "journal/run_id.h"
#include "sink/line_sink.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

struct Journal::Shared {
    // Fixed at start.
    Source source;
    Options options;

    std::mutex m;
    std::condition_variable cv;
    std::deque<Json> queue;
    std::uint64_t dropped = 0;  // overflows not yet reported by the writer
    std::uint64_t queued = 0;   // records accepted, ever
    std::uint64_t done = 0;     // records written or counted lost, ever
    std::uint64_t lostTotal = 0;
    bool stop = false;
    bool finished = false;
};

namespace {

// Creates the missing folders of `path`, each with mode 0700. 0 or an errno.
int makeFolders(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) return fs::is_directory(st) ? 0 : ENOTDIR;
    if (path.has_parent_path() && path.parent_path() != path)
        if (const int e = makeFolders(path.parent_path())) return e;
    if (const int e = makeFolder(path, 0700); e != 0 && e != EEXIST) return e;
    return 0;
}

// An exclusive lock on the file between the writers of all processes, taken
// within a bound: a writer stopped while holding it must not stop this one,
// which then goes on without (its cut-back checks still hold but for a race).
bool lockFile(int fd) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point until = Steady::now() + std::chrono::seconds(1);
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        const int e = tryLockFile(fd);
        if (e == 0) return true;
        if (e != EWOULDBLOCK && e != EINTR) return false;
        if (Steady::now() >= until) return false;
        std::this_thread::sleep_for(pause);
    }
}

// Whether the file's last byte ends a line (an empty file does).
bool endsLine(int fd) {
    std::uint64_t size = 0;
    if (fileSize(fd, size) != 0 || size == 0) return true;
    char last = '\n';
    return !readAt(fd, size - 1, 1, &last) || last == '\n';
}

// Removes the `written` bytes just appended when nothing follows them.
void cutBack(int fd, std::size_t written) {
    const std::int64_t end = filePosition(fd);
    std::uint64_t size = 0;
    if (end < static_cast<std::int64_t>(written) || fileSize(fd, size) != 0 || size != static_cast<std::uint64_t>(end))
        return;
    // On failure the next record starts a line instead.
    truncateFile(fd, static_cast<std::uint64_t>(end) - written);
}

// The writer thread's own state: the open day file and the failure streak.
class Writer {
public:
    explicit Writer(Journal::Shared& s) : s_(s), retainer_(s.options.folder, s.options.retention) {}
    ~Writer() { closeFile(); }

    void run();

private:
    void write(const Json& record);
    // One write of the whole line; false (with errno-like cause) when not kept.
    bool append(const std::string& day, const std::string& line);
    bool openDay(const std::string& day);
    void failed(const std::string& day, int error);
    void sync();
    void closeFile();
    void retain();
    // When the loop must wake without records: a sync due, the next day.
    std::chrono::steady_clock::time_point wakeAt() const;
    Clock::time_point now() const { return s_.options.clock(); }

    Journal::Shared& s_;
    int fd_ = -1;
    std::string day_;
    bool newFile_ = false;
    bool dirty_ = false;           // written since the last sync
    bool failing_ = false;         // the failure line has been printed
    std::uint64_t lost_ = 0;       // not yet reported in a "lost" record
    std::uint64_t newlyLost_ = 0;  // failed writes not yet added to the shared count
    // What options.trouble was last told.
    Trouble told_;
    std::string cause_;  // why the last failed write failed
    std::chrono::steady_clock::time_point lastSync_{};
    Retainer retainer_;
};

bool Writer::openDay(const std::string& day) {
    if (fd_ >= 0 && day == day_) return true;
    closeFile();
    if (const int e = makeFolders(s_.options.folder)) {
        errno = e;
        return false;
    }
    const fs::path path = s_.options.folder / dayFileName(day);
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    // Read too: whether the last line ends is read back before each record.
    fd_ = Fd(path, O_RDWR | O_APPEND | O_CREAT, 0600).release();
    if (fd_ < 0) return false;
    day_ = day;
    newFile_ = !existed;
    return true;
}

bool Writer::append(const std::string& day, const std::string& line) {
    if (!openDay(day)) return false;
    if (newFile_) {
        // The folder's entry for a new day file survives a crash too.
        syncFolder(s_.options.folder);
        newFile_ = false;
    }
    // From the look at the file's end to a cut-back, no other writer appends.
    const bool locked = lockFile(fd_);
    // A line left unended (a crash, a writer that could not cut back) must
    // not swallow this record.
    const std::string whole = endsLine(fd_) ? line : "\n" + line;
    // A file takes a whole write unless the disk fills part-way; the rest is
    // tried once more, which ends the line or tells why not.
    std::size_t done = 0;
    const int e = writeAll(fd_, whole, &done);
    // Part of a record is none: what went in is taken out again.
    if (done > 0 && done < whole.size()) cutBack(fd_, done);
    if (locked) unlockFile(fd_);
    if (done == whole.size()) {
        dirty_ = true;
        return true;
    }
    closeFile();
    errno = e;
    return false;
}

void Writer::failed(const std::string& day, int error) {
    ++lost_;
    ++newlyLost_;
    cause_ = std::strerror(error);
    if (failing_) return;
    failing_ = true;
    const std::string path = pathText(s_.options.folder / dayFileName(day));
    s_.options.notice("Journal not written: " + path + ": " + std::strerror(error) +
                      "; records are lost until it can be written");
}

void Writer::write(const Json& record) {
    const std::string day = record.value("time", std::string()).substr(0, 10);
    if (lost_ > 0) {
        const Clock::time_point at = now();
        if (append(localDay(at), lineOf(lostRecord(s_.source, at, lost_)))) {
            lost_ = 0;
        } else {
            failed(day, errno);  // this record is lost too
            return;
        }
    }
    if (append(day, lineOf(record))) {
        failing_ = false;
    } else {
        failed(day, errno);
    }
}

void Writer::sync() {
    if (dirty_ && fd_ >= 0) syncData(fd_);
    dirty_ = false;
    lastSync_ = std::chrono::steady_clock::now();
}

void Writer::closeFile() {
    if (fd_ < 0) return;
    if (dirty_) syncData(fd_);
    dirty_ = false;
    Fd closing(fd_);
    fd_ = -1;
}

void Writer::retain() {
    // The file may be one retention removes: closed, it is opened again
    // (made anew) by the next record instead of written unlinked.
    closeFile();
    retainer_.run(now(), std::chrono::steady_clock::now());
}

std::chrono::steady_clock::time_point Writer::wakeAt() const {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point at = Steady::now();
    Steady::time_point wake = Steady::time_point::max();
    if (dirty_) wake = lastSync_ + s_.options.syncEvery;
    if (s_.options.prune) {
        // The next local midnight, looked at again within an hour, since the
        // wall clock may be set meanwhile.
        const Clock::time_point wall = now();
        const std::optional<Clock::time_point> today = dayStart(localDay(wall));
        const std::optional<Clock::time_point> next =
            today ? dayStart(localDay(*today + std::chrono::hours(26))) : std::nullopt;
        auto until = std::chrono::duration_cast<Steady::duration>(std::chrono::hours(1));
        if (next && *next > wall) until = std::min(until, std::chrono::duration_cast<Steady::duration>(*next - wall));
        wake = std::min(wake, at + until + std::chrono::milliseconds(10));
    }
    return wake;
}

void Writer::run() {
    if (s_.options.prune) retain();
    std::unique_lock lock(s_.m);
    for (;;) {
        const auto wake = wakeAt();
        if (wake == std::chrono::steady_clock::time_point::max()) {
            s_.cv.wait(lock, [&] { return !s_.queue.empty() || s_.stop; });
        } else {
            s_.cv.wait_until(lock, wake, [&] { return !s_.queue.empty() || s_.stop; });
        }
        std::deque<Json> batch;
        batch.swap(s_.queue);
        const std::uint64_t dropped = std::exchange(s_.dropped, 0);
        const bool stopping = s_.stop;
        lock.unlock();

        lost_ += dropped;
        if (s_.options.prune && !stopping && retainer_.due(now())) retain();
        for (const Json& record : batch) write(record);
        if (stopping && lost_ > 0) {
            // The count must not wait for a next run of this process.
            const Clock::time_point at = now();
            if (append(localDay(at), lineOf(lostRecord(s_.source, at, lost_)))) lost_ = 0;
        }
        if (dirty_ && (stopping || std::chrono::steady_clock::now() - lastSync_ >= s_.options.syncEvery)) sync();

        const std::uint64_t lostNow = told_.lost + dropped + newlyLost_;
        if (s_.options.trouble && (lostNow != told_.lost || failing_ != told_.failing)) {
            told_ = {failing_, lostNow, cause_};
            s_.options.trouble(told_);
        }
        told_.lost = lostNow;

        lock.lock();
        s_.lostTotal += dropped + std::exchange(newlyLost_, 0);
        s_.done += batch.size() + dropped;
        s_.cv.notify_all();
        if (stopping && s_.queue.empty()) break;
    }
    lock.unlock();
    closeFile();
    lock.lock();
    s_.finished = true;
    s_.cv.notify_all();
}

}  // namespace

Journal::Journal() = default;

Journal::Journal(Options options) : folder_(options.folder) {
    source_ = {options.program, static_cast<long>(::getpid()), runId()};
    if (!options.clock) options.clock = [] { return Clock::now(); };
    clock_ = options.clock;
#ifdef SIGXFSZ
    // A file size limit (ulimit -f) must fail a write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (!options.notice) options.notice = [](const std::string& line) { outLine(line); };
    shared_ = std::make_shared<Shared>();
    shared_->source = source_;
    shared_->options = std::move(options);
    std::thread([s = shared_] { Writer(*s).run(); }).detach();
}

Journal::~Journal() { close(); }

void Journal::record(Json r) {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->m);
        if (shared_->stop) return;
        ++shared_->queued;
        if (shared_->queue.size() >= shared_->options.capacity) {
            ++shared_->dropped;
        } else {
            shared_->queue.push_back(std::move(r));
        }
    }
    shared_->cv.notify_all();
}

void Journal::sent(const Device& device, std::string_view command, std::span<const std::uint8_t> frame,
                   std::string_view error) {
    if (shared_) record(sentRecord(source_, clock_(), device, command, frame, error));
}

void Journal::reply(const Device& device, const Reply& reply) {
    if (shared_) this->reply(device, reply, clock_());
}

void Journal::reply(const Device& device, const Reply& reply, Clock::time_point at) {
    if (shared_) record(replyRecord(source_, at, device, reply));
}

void Journal::link(const Device& device, LinkEvent event, std::string_view cause, std::span<const std::uint8_t> frame) {
    if (shared_) record(linkRecord(source_, clock_(), device, event, cause, frame));
}

bool Journal::flush(std::chrono::milliseconds bound) {
    if (!shared_) return true;
    std::unique_lock lock(shared_->m);
    const std::uint64_t target = shared_->queued;
    return shared_->cv.wait_for(lock, bound, [&] { return shared_->done >= target || shared_->finished; });
}

void Journal::close(std::chrono::milliseconds bound) {
    if (!shared_) return;
    {
        std::unique_lock lock(shared_->m);
        shared_->stop = true;
        shared_->cv.notify_all();
        shared_->cv.wait_for(lock, bound, [&] { return shared_->finished; });
        lostAtClose_ = shared_->lostTotal;
    }
    shared_.reset();
}

std::uint64_t Journal::lost() const {
    if (!shared_) return lostAtClose_;
    std::lock_guard lock(shared_->m);
    return shared_->lostTotal;
}

}  // namespace tarnlink::journal
