// The journal's writer: callers queue records and return at once; one thread
// writes them, each record in one write() to the day's file opened with
// O_APPEND, so that two processes on one file never interleave their lines.
// A record is appended whole or not at all: a write the disk cut short is cut
// back, and a record after a line some other writer left unended starts on a
// line of its own, so that no other record is damaged.
//
// Nothing waits on the disk but that thread. A full queue, a full disk or a
// folder that cannot be written costs records, never the caller: one line
// says so on standard output, and once writing works again a "lost" record
// tells how many were not kept. Data is synced at most once per syncEvery and
// when the journal closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "journal/folder.h"
#include "journal/record.h"
#include "journal/retention.h"

namespace tarnlink::journal {

using namespace std::chrono_literals;

// What the writer tells of lost records, from its own thread.
struct Trouble {
    bool failing = false;    // the folder or the disk refuses records now
    std::uint64_t lost = 0;  // records not kept since the start
    std::string cause;       // why the last write failed (the system's words); "" when none did
};

struct Options {
    std::filesystem::path folder = defaultFolder();
    std::string program;          // "tarnlink" or "tarnlink-cli"
    std::size_t capacity = 4096;  // records waiting to be written
    std::chrono::milliseconds syncEvery = 1s;
    bool prune = true;  // retention at start and at each change of day
    Retention retention;
    // Where the one line about a failure goes; standard output by default.
    std::function<void(const std::string&)> notice;
    // Told, on the writer's thread, after each batch that lost records or
    // began or ended a failure: the owner may show it (posted to its own thread).
    std::function<void(const Trouble&)> trouble;
    // The wall clock that records' times and the day's file are taken from
    // (tests move it as a clock set wrong would); Clock::now when empty.
    std::function<Clock::time_point()> clock;
};

class Journal {
public:
    // A journal that keeps nothing (--no-journal).
    Journal();
    explicit Journal(Options);
    // close() with its default bound.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool on() const { return shared_ != nullptr; }
    const Source& source() const { return source_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Any thread; each takes the time itself and never waits on the disk.
    // `error` says why the write failed; "" when the command went out.
    void sent(const Device&, std::string_view command, std::span<const std::uint8_t> frame,
              std::string_view error = {});
    void reply(const Device&, const Reply&);
    // The same, at a time the caller took (the one other views of it show).
    void reply(const Device&, const Reply&, Clock::time_point at);
    void link(const Device&, LinkEvent, std::string_view cause = {}, std::span<const std::uint8_t> frame = {});
    // A record made by one of record.h's builders.
    void record(Json);

    // Waits, at most `bound`, until every record queued so far has been
    // written (or counted lost). True when they were.
    bool flush(std::chrono::milliseconds bound);
    // Writes what is queued, syncs and ends the writer, waiting at most
    // `bound`; a writer stuck on the disk is left to end with the process.
    // Records after close() are dropped.
    void close(std::chrono::milliseconds bound = 1s);

    // Records not kept since start: queue overflows and failed writes.
    std::uint64_t lost() const;

    struct Shared;

private:
    Source source_;
    std::filesystem::path folder_;
    std::function<Clock::time_point()> clock_;
    std::shared_ptr<Shared> shared_;
    std::uint64_t lostAtClose_ = 0;
};

}  // namespace tarnlink::journal
