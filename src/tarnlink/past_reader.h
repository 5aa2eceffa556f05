// Reads pages of a port's earlier replies from the journal on a thread of its
// own, so that the GUI thread never waits on the disk, and hands each result
// back to the GUI thread. A newer request stops the read under way (its result is
// never handed back); so does the reader's end, and a result already posted
// when the reader is gone does nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tarnlink/reply_history.h"

namespace tarnlink {

class PastReader {
public:
    // How the read is done: readPastReplies, or a stand-in (tests, benchmarks).
    using Read = std::function<PastPage(const PastQuery&, const std::function<bool()>& stopped)>;
    // Runs a change on the GUI thread (tk::App::post), from the reader's thread.
    using Post = std::function<void(std::function<void()>)>;
    // On the GUI thread: a result and the query it was read for.
    using Deliver = std::function<void(const PastQuery&, PastPage)>;

    PastReader(Post post, Deliver deliver, Read read = readPastReplies);
    // GUI thread: stops the read under way between two lines and waits for
    // the thread, which is then about to end.
    ~PastReader();
    PastReader(const PastReader&) = delete;
    PastReader& operator=(const PastReader&) = delete;

    // GUI thread: reads `q` next, instead of anything read or waiting. The
    // thread starts with the first request.
    void request(PastQuery q);

private:
    struct Job {
        PastQuery query;
        std::uint64_t number = 0;
        std::weak_ptr<Deliver> to;
    };
    void run();

    Post post_;
    Read read_;
    std::shared_ptr<Deliver> deliver_;  // results posted earlier hold it weakly
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> next_;  // under mutex_
    bool ending_ = false;      // under mutex_
    // The last request's number; a read of another stops. 0 once ending.
    std::atomic<std::uint64_t> wanted_{0};
    std::uint64_t requests_ = 0;  // GUI thread
    std::thread thread_;
};

}  // namespace tarnlink
