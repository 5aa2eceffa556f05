// The toolkit's loop as the connection controller's scheduler: its posted
// changes and timers run on the GUI thread.
#pragma once

#include "link/scheduler.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

class AppScheduler : public Scheduler {
public:
    explicit AppScheduler(tk::App& app) : app_(app) {}
    void post(std::function<void()> f) override { app_.post(std::move(f)); }
    TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> f) override {
        return app_.postAfter(delay, std::move(f));
    }
    void cancel(TimerId id) override { app_.cancelTimer(id); }

private:
    tk::App& app_;
};

}  // namespace tarnlink
