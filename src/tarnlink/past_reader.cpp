/*
 * A one-slot mailbox between the GUI thread and a reader thread. request() overwrites the waiting
 * job, and run() takes it out under the mutex but reads with the mutex released. Each job carries
 * its request number, checked against an atomic during and after the read, and a weak reference to
 * the callback, locked when the posted closure runs.
 */
#include "tarnlink/past_reader.h"

namespace tarnlink {

PastReader::PastReader(Post post, Deliver deliver, Read read)
    : post_(std::move(post)), read_(std::move(read)), deliver_(std::make_shared<Deliver>(std::move(deliver))) {}

PastReader::~PastReader() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        next_.reset();
    }
    // Request numbers start at 1, so 0 matches no job: a read under way sees itself stopped, and
    // the join need not wait for a full page.
    wanted_ = 0;
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void PastReader::request(PastQuery q) {
    const std::uint64_t number = ++requests_;
    {
        std::lock_guard lock(mutex_);
        next_ = Job{std::move(q), number, deliver_};
    }
    wanted_ = number;  // the read under way, if any, stops at its next line
    wake_.notify_one();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void PastReader::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Nothing to read: asleep until a request or the end.
            wake_.wait(lock, [this] { return ending_ || next_; });
            if (ending_) return;
            job = std::move(*next_);
            next_.reset();
        }
        const std::uint64_t number = job.number;
        const auto stopped = [this, number] { return wanted_.load() != number; };
        PastPage page = read_(job.query, stopped);
        if (stopped()) continue;
        post_([to = std::move(job.to), query = std::move(job.query), page = std::move(page)]() mutable {
            if (const std::shared_ptr<Deliver> deliver = to.lock()) (*deliver)(query, std::move(page));
        });
    }
}

}  // namespace tarnlink
