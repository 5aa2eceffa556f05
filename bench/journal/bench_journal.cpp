// The journal's costs, printed:
//   - a caller's cost of recording a reply (the time record() holds the
//     caller), median and p99 of 10,000 records, the writer running;
//   - the history over 30 days with 100,000 records: a page read backwards,
//     the newest and 1,000 replies back, and PageUp on the GUI thread for
//     1,000 steps back, pages read ahead on the reader's thread;
//   - `tarnlink-cli journal --format csv` over the same journal, when the
//     program's path is given.
//
//   bench_journal [TARNLINK_CLI]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "journal/writer.h"
#include "panel_text/journal_reply.h"
#include "tarnlink/past_reader.h"
#include "tarnlink/reply_history.h"

using namespace tarnlink;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Builds a throwaway journal tree under /tmp, times the work on it with the steady clock and
// prints the figures. main runs the parts in a fixed order: the recording cost in a folder of its
// own, then a generated 30-day journal, which the history and, given a program path, the CSV run
// both read. Each part gathers raw durations in vectors, and percentile() reduces them just before
// printing. The history part plays the GUI thread itself, with a mutex-guarded queue standing
// between it and the reader.
extern char** environ;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double us(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes a copy, so sorting leaves the caller's samples in the order measured. The index is p times
// the size, cut to a whole number and held to the last element: of 5 samples, 0.5 gives index 2,
// the median, and 1.0 gives 5, held to 4, the maximum. v must hold at least one sample, as size()
// - 1 wraps on an empty vector.
Steady::duration percentile(std::vector<Steady::duration> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

const Bytes TEMP = {'T', 0xA5, 0x0B};

// Makes a 61-byte message: the 'L', then 12 entries of 5 bytes, each a 32-bit time, low byte first
// and an hour after the one before, and a byte alternating 0 and 1.
Bytes logMsg() {
    Bytes log{'L'};
    for (std::uint32_t i = 0; i < 12; ++i) {
        const std::uint32_t ts = 1790000000u + 3600u * i;
        for (int shift = 0; shift < 32; shift += 8) log.push_back(static_cast<std::uint8_t>(ts >> shift));
        log.push_back(static_cast<std::uint8_t>(i & 1));
    }
    return log;
}

void callerCost(const fs::path& folder) {
    journal::Options o;
    o.folder = folder;
    o.program = "bench";
    // Twice the 10,000 records of one round; each round is flushed before the next begins.
    o.capacity = 20000;
    journal::Journal j(std::move(o));
    const journal::Device device{"/dev/ttyACM0", "A1"};
    const Bytes packet(10, 0x55);
    for (const auto& [name, msg] : {std::pair<const char*, Bytes>{"temperature", TEMP}, {"full log", logMsg()}}) {
        std::vector<Steady::duration> took;
        took.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            const auto t0 = Steady::now();
            // The timed span takes in journalReply() building the record's content as well as the
            // hand-over to the journal.
            j.reply(device, journalReply(msg, packet, std::time(nullptr), std::chrono::milliseconds(3)));
            took.push_back(Steady::now() - t0);
        }
        // Outside the timed spans: the first message's backlog is written out here, so it does not
        // weigh on the second message's figures.
        j.flush(std::chrono::seconds(60));
        std::printf("recording a %s reply (caller's cost, 10,000 records): median %.1f us, p99 %.1f us\n", name,
                    us(percentile(took, 0.5)), us(percentile(took, 0.99)));
    }
    std::printf("  records lost: %llu\n", static_cast<unsigned long long>(j.lost()));
}

// 30 days, 100,000 records: per day sent/reply pairs and a few link records.
void makeJournal(const fs::path& folder) {
    fs::create_directories(folder);
    const journal::Source source{"tarnlink", 1, "0101010101010101"};
    const journal::Device device{"/dev/ttyACM0", "A1"};
    const auto now = journal::Clock::now();
    const Bytes packet(10, 0x55);
    const Bytes log = logMsg();
    int written = 0;
    for (int day = 29; day >= 0; --day) {
        // The records of a day cover at most 3,333 x 0.7 s, about 39 minutes, so starting an hour
        // back keeps even today's records earlier than now.
        const auto start = now - std::chrono::days(day) - std::chrono::hours(1);
        std::ofstream out(folder / journal::dayFileName(journal::localDay(start)), std::ios::app);
        // 100,000 / 30 is 3,333 with 10 left over, so the ten latest days get one more: 20 x 3,333
        // + 10 x 3,334 = 100,000.
        const int perDay = 100000 / 30 + (day < 100000 % 30 ? 1 : 0);
        for (int i = 0; i < perDay; ++i, ++written) {
            const auto t = start + std::chrono::milliseconds(i * 700);
            const Bytes& msg = i % 10 == 9 ? log : TEMP;
            // Of every 40 records, 20 are sent, 19 are replies and one, at i % 40 == 3, is a lost
            // link. The full log comes as a reply at i % 20 == 9, so about 47,500 replies are
            // there to step through.
            switch (i % 4) {
            case 0:
            case 2:
                out << journal::lineOf(journal::sentRecord(source, t, device, msg == log ? "log" : "temp", packet));
                break;
            case 1:
                out << journal::lineOf(journal::replyRecord(source, t, device, journalReply(msg, packet, 1790000000)));
                break;
            default:
                out << journal::lineOf(
                    i % 40 == 3 ? journal::linkRecord(source, t, device, journal::LinkEvent::Lost, "gone")
                                : journal::replyRecord(source, t, device, journalReply(TEMP, packet, 1790000000)));
            }
        }
    }
    std::uintmax_t bytes = 0;
    // Each day's stream was closed at the end of its loop turn, so the sizes on disk are complete
    // here.
    for (const auto& e : fs::directory_iterator(folder)) bytes += e.file_size();
    std::printf("journal: 30 days, %d records, %.1f MiB\n", written, static_cast<double>(bytes) / (1 << 20));
}

// Stepping back through the history on a 30-day journal: a page read on the
// reader's thread (the newest, and one 1,000 replies back), then PageUp on
// the GUI thread as the window has it: the newest page asked for at the
// connection, 1,000 steps back at one every 5 ms (faster than a key repeats)
// with each page asked for and applied as the window does; the GUI thread's
// time for each step (the step, the next page asked for, a page that came
// applied), and the steps that had to wait for a page.
void openHistory(const fs::path& folder) {
    PastQuery query;
    query.folder = folder;
    query.port = "/dev/ttyACM0";
    query.serial = "A1";
    // Differs from the id makeJournal gives its source, so the generated records belong to another
    // run.
    query.ownRun = "ffffffffffffffff";
    query.ownFrom = journal::Clock::now();
    std::vector<Steady::duration> first, deep;
    for (int run = 0; run < 5; ++run) {
        PastQuery q = query;
        auto t0 = Steady::now();
        // Called directly on this thread, so the figure holds the read alone, without the queueing
        // between threads.
        PastPage page = readPastReplies(q);
        first.push_back(Steady::now() - t0);
        // Each page's `next` says where the following read goes on; the walk ends early if there
        // is none. The first page was read above, so n == 9 is the tenth, and the reads between
        // are not kept.
        for (int n = 1; n < 10 && page.next; ++n) {
            q.ownRun.clear();
            q.before = page.next;
            t0 = Steady::now();
            page = readPastReplies(q);
            if (n == 9) deep.push_back(Steady::now() - t0);
        }
    }
    std::printf(
        "a page of the history (%zu replies) read on the reader's thread, median / max of 5: the newest "
        "%.2f / %.2f ms; the tenth (1,000 replies back) %.2f / %.2f ms\n",
        PAST_PAGE, ms(percentile(first, 0.5)), ms(percentile(first, 1.0)), ms(percentile(deep, 0.5)),
        ms(percentile(deep, 1.0)));

    std::vector<Steady::duration> connect, step1, step1000, worst;
    int waited = 0;
    for (int run = 0; run < 5; ++run) {
        // The GUI thread's queue.
        std::mutex mutex;
        std::vector<std::function<void()>> queue;
        ReplyHistory h(folder, "ffffffffffffffff");
        // Declared after the mutex, the queue and h, and so destroyed before them: its callbacks
        // hold all three by reference.
        PastReader reader(
            [&](std::function<void()> f) {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(f));
            },
            [&](const PastQuery& q, PastPage page) { h.setPast(q, std::move(page)); });
        // Called after whatever can change which page is needed: the port set, a step back, a page
        // applied. Nothing is requested when nextRead() gives no query.
        auto ask = [&] {
            if (std::optional<PastQuery> q = h.nextRead()) reader.request(std::move(*q));
        };
        auto pump = [&] {
            std::vector<std::function<void()>> changes;
            {
                std::lock_guard lock(mutex);
                // The swap keeps the lock short: the changes run without it, so the reader can
                // post while a page is being applied.
                changes.swap(queue);
            }
            for (auto& f : changes) f();
            if (!changes.empty()) ask();
        };
        auto t0 = Steady::now();
        h.setPort("/dev/ttyACM0", "A1");
        ask();
        connect.push_back(Steady::now() - t0);
        Steady::duration longest{};
        for (int i = 1; i <= 1000; ++i) {
            const auto due = Steady::now() + std::chrono::milliseconds(5);
            // The frames until the next key: what came is applied.
            while (Steady::now() < due) {
                const auto p0 = Steady::now();
                pump();
                // Measures the pump without the sleep after it; the step below is measured as a
                // turn of its own.
                longest = std::max(longest, Steady::now() - p0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            t0 = Steady::now();
            h.back();
            ask();
            const auto took = Steady::now() - t0;
            longest = std::max(longest, took);
            // Looked at straight after the step, before another pump can apply a page, so it
            // counts steps the pages at hand could not serve.
            if (h.waitingSteps() > 0) ++waited;
            if (i == 1) step1.push_back(took);
            if (i == 1000) step1000.push_back(took);
        }
        worst.push_back(longest);
        // Checks that the 1,000 steps really led 1,000 replies back; otherwise the timings would
        // be of something else.
        if (h.indicator().find("1000 back") == std::string::npos)
            std::printf("  unexpected: '%s'\n", h.indicator().c_str());
    }
    std::printf(
        "PageUp on the GUI thread, pages read on the reader's thread (median / max of 5 runs): the newest page "
        "asked for at the connection %.1f / %.1f us; the first step %.1f / %.1f us; the 1,000th step "
        "%.1f / %.1f us; the GUI thread's longest turn (a step, or a page applied) %.2f / %.2f ms; steps "
        "that waited for a page: %d of 5,000\n",
        us(percentile(connect, 0.5)), us(percentile(connect, 1.0)), us(percentile(step1, 0.5)),
        us(percentile(step1, 1.0)), us(percentile(step1000, 0.5)), us(percentile(step1000, 1.0)),
        ms(percentile(worst, 0.5)), ms(percentile(worst, 1.0)), waited);
}

// Times whole runs of the program, from the spawn until it has exited. XDG_STATE_HOME points it at
// the generated journal, which lies in tarnlink/journal below `state`.
void cliCsv(const std::string& cli, const fs::path& state) {
    std::vector<Steady::duration> took;
    const std::string env = "XDG_STATE_HOME=" + state.string();
    std::vector<char*> envp;
    std::vector<std::string> vars{env};
    // An inherited XDG_STATE_HOME is left out, so the child's environment holds just the one set
    // above.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0) vars.emplace_back(*e);
    // The pointers are taken once vars is complete: a growing vector moves its strings, which
    // would leave earlier pointers dangling.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (int run = 0; run < 5; ++run) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Opens /dev/null as the child's standard output, which keeps the CSV out of the printed
        // figures and a terminal's speed out of the time.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        std::string a0 = cli, a1 = "journal", a2 = "--format", a3 = "csv";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = 0;
        const auto t0 = Steady::now();
        // posix_spawn does not search PATH, so `cli` has to be a path to the program.
        if (posix_spawn(&pid, cli.c_str(), &fa, nullptr, argv, envp.data()) != 0) {
            std::printf("cannot start %s\n", cli.c_str());
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        took.push_back(Steady::now() - t0);
        posix_spawn_file_actions_destroy(&fa);
    }
    std::printf("tarnlink-cli journal --format csv over it: median of 5 %.0f ms, max %.0f ms\n",
                ms(percentile(took, 0.5)), ms(percentile(took, 1.0)));
}

}  // namespace

int main(int argc, char** argv) {
    // A writable array, as mkdtemp puts the name it chose in place of the X's.
    char templ[] = "/tmp/bench-journal-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const fs::path root = templ;
    callerCost(root / "cost");
    const fs::path folder = root / "state" / "tarnlink" / "journal";
    makeJournal(folder);
    openHistory(folder);
    if (argc > 1) cliCsv(argv[1], root / "state");
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up does not spoil a finished run.
    fs::remove_all(root, ec);
    return 0;
}
