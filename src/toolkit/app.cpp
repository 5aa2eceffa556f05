// The application: theme, windows, the hand-off queue and frames.
#include <algorithm>

#include <imgui.h>

#include "toolkit/a11y/bridge.h"
#include "toolkit/a11y/node.h"
#include "toolkit/backend.h"
#include "toolkit/frame.h"
#include "toolkit/handoff.h"
#include "toolkit/quit_signals.h"

namespace tarnlink::tk {

App::App(std::string appId) : appId_(std::move(appId)), queue_(std::make_unique<Queue>()) {
    // The context draws with the shared, CPU-built atlas of the current scale,
    // bound at every frame: run() learns the content scale only when it opens
    // the window, and the atlas is built for it then. Until then the context
    // holds an empty one; it needs no display until run() creates a window.
    static ImFontAtlas unbound;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    auto* ctx = ImGui::CreateContext(&unbound);
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the program
    io.LogFilename = nullptr;
    imgui_ = ctx;
    if (previous) ImGui::SetCurrentContext(previous);
}

App::~App() { ImGui::DestroyContext(static_cast<ImGuiContext*>(imgui_)); }

void App::setTheme(Theme t) { theme_ = t; }

Window& App::newWindow(std::string title) { return windows_.emplace_back(*this, std::move(title)); }

Window* App::mainWindow() {
    for (auto& w : windows_)
        if (w.isMaster()) return &w;
    return windows_.empty() ? nullptr : &windows_.front();
}

void App::post(std::function<void()> change) {
    if (!change) return;
    std::lock_guard lock(queue_->m);
    queue_->changes.push_back(std::move(change));
    if (queue_->live) wakeLoop();
}

App::TimerId App::postAfter(std::chrono::milliseconds delay, std::function<void()> change) {
    if (!change) return 0;
    const auto due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
    std::lock_guard lock(queue_->m);
    const TimerId id = ++queue_->lastTimerId;
    queue_->timers.emplace(due, std::make_pair(id, std::move(change)));
    // The loop recomputes its timed wait from the earliest timer.
    if (queue_->live) wakeLoop();
    return id;
}

void App::cancelTimer(TimerId id) {
    std::lock_guard lock(queue_->m);
    auto& timers = queue_->timers;
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.first == id) {
            timers.erase(it);
            return;
        }
}

std::optional<std::chrono::steady_clock::time_point> App::nextTimerDue() const {
    std::lock_guard lock(queue_->m);
    if (queue_->timers.empty()) return std::nullopt;
    return queue_->timers.begin()->first;
}

std::size_t App::runPosted() {
    // Only the changes queued so far and the timers due now: one that posts
    // another cannot starve the loop.
    std::vector<std::function<void()>> batch;
    std::chrono::steady_clock::time_point now;
    TimerId newest = 0;
    {
        std::lock_guard lock(queue_->m);
        batch.swap(queue_->changes);
        now = std::chrono::steady_clock::now();
        newest = queue_->lastTimerId;
    }
    for (auto& c : batch) c();
    std::size_t ran = batch.size();
    // Each due timer is taken from the queue just before it runs, so that one
    // an earlier change or timer of this batch cancelled never runs.
    for (;;) {
        std::function<void()> timer;
        {
            std::lock_guard lock(queue_->m);
            auto& timers = queue_->timers;
            for (auto it = timers.begin(); it != timers.end() && it->first <= now; ++it)
                if (it->second.first <= newest) {
                    timer = std::move(it->second.second);
                    timers.erase(it);
                    break;
                }
        }
        if (!timer) break;
        timer();
        ++ran;
    }
    return ran;
}

void App::quit() {
    queue_->quit = true;
    std::lock_guard lock(queue_->m);
    if (queue_->live) wakeLoop();
}

void App::setPointer(Vec2 windowPos, bool leftDown) {
    pointer_ = windowPos;
    pointerDown_ = leftDown;
}

bool App::frame() {
    runPosted();
    return renderFrame(true);
}

bool App::renderFrame(bool headless) {
    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(imgui_));
    Window* w = mainWindow();
    ImGuiIO& io = ImGui::GetIO();
    // Before the renderer uploads the atlas on its first frame.
    Fonts& fs = fonts();
    io.Fonts = &fs.atlas;
    io.FontDefault = fs.sans;
    if (headless || !w || !w->native() || !native_) {
        headless = true;
        const Vec2 s = w ? w->size() : Vec2{1, 1};
        io.DisplaySize = ImVec2(std::max(s.x, 1.0f), std::max(s.y, 1.0f));
        io.DeltaTime = 1.0f / 60;
        io.MousePos = ImVec2(pointer_.x, pointer_.y);
        io.MouseDown[0] = pointerDown_;
        // Lets a draw list pass 64k vertices (a large text grid) by splitting
        // it; both renderers declare the same when they run.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    } else {
        newNativeFrame(*native_);
        // Two frames within the clock's resolution must not stop Dear ImGui.
        io.DeltaTime = std::max(io.DeltaTime, 1e-5f);
    }
    ImGui::NewFrame();
    Frame f;
    f.dl = ImGui::GetBackgroundDrawList();
    f.pal = &palette(theme_);
    f.fonts = &fs;
    const bool again = w && w->frame(f, {io.MousePos.x, io.MousePos.y}, ImGui::IsMouseClicked(0),
                                     ImGui::IsMouseReleased(0), ImGui::IsMouseDown(0));
    // A screen reader hears what this frame changed.
    if (a11y_ && w && a11y_->listening()) a11y_->publish(w->accessibleTree(name(), !headless && native_->focused));
    ImGui::Render();
    if (!headless && w) native_->backend->present(palette(theme_).background);
    ++frames_;
    if (afterFrame_) afterFrame_();
    return again;
}

}  // namespace tarnlink::tk
