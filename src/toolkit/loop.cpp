// The event loop on the main thread: one real window over GLFW, drawn by the
// backend openDisplay chose.
//
// It sleeps in glfwWaitEvents while nothing happens, or in a timed wait until
// the next timer is due. An input event or an
// expose wakes it for FRAMES_PER_WAKE frames: the first applies the input, the
// second lets Dear ImGui's backend deliver a button release that arrived
// together with its press. A queued change alone needs one frame, and so
// does a click whose handler ran while a frame was being drawn. An expose
// that the backend answers with its last image draws nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "sink/line_sink.h"
#include "toolkit/a11y/bridge.h"
#include "toolkit/backend.h"
#include "toolkit/handoff.h"

namespace tarnlink::tk {

namespace {

constexpr int FRAMES_PER_WAKE = 2;

// GLFW's callbacks reach the App's native state through the window.
NativeWindow& stateOf(GLFWwindow* w) { return *static_cast<NativeWindow*>(glfwGetWindowUserPointer(w)); }
void markDirty(GLFWwindow* w) { stateOf(w).dirty = true; }

// The toolkit's keys; held Tab, Up and Down repeat.
std::optional<Key> keyOf(int key, int action) {
    const bool repeat = action == GLFW_REPEAT;
    if (action != GLFW_PRESS && !repeat) return std::nullopt;
    switch (key) {
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_DOWN: return Key::Down;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    default: break;
    }
    if (repeat) return std::nullopt;
    switch (key) {
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    default: return std::nullopt;
    }
}

// The program's shortcuts; held PageUp and PageDown repeat.
std::optional<Shortcut> shortcutOf(int key, int action, int mods) {
    const bool repeat = action == GLFW_REPEAT;
    if (action != GLFW_PRESS && !repeat) return std::nullopt;
    if (key == GLFW_KEY_PAGE_UP) return Shortcut::PageUp;
    if (key == GLFW_KEY_PAGE_DOWN) return Shortcut::PageDown;
    if (repeat) return std::nullopt;
    if (key == GLFW_KEY_END) return Shortcut::End;
    if (key == GLFW_KEY_HOME) return Shortcut::Home;
    if (key == GLFW_KEY_ESCAPE) return Shortcut::Escape;
    if (key == GLFW_KEY_C && (mods & (GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT)) == GLFW_MOD_CONTROL)
        return Shortcut::Copy;
    if (key == GLFW_KEY_S && (mods & (GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT)) == GLFW_MOD_CONTROL)
        return Shortcut::Save;
    return std::nullopt;
}

void onKey(GLFWwindow* w, int key, int, int action, int mods) {
    markDirty(w);
    // Handlers run here, on the GUI thread, in the order of the input.
    Window* shown = stateOf(w).shown;
    if (!shown) return;
    // A path is pasted more often than typed.
    if (shown->fieldOpen() && key == GLFW_KEY_V && action == GLFW_PRESS && (mods & GLFW_MOD_CONTROL)) {
        if (const char* text = glfwGetClipboardString(w)) shown->typeText(text);
        return;
    }
    if (const auto k = keyOf(key, action); k && shown->pressKey(*k, (mods & GLFW_MOD_SHIFT) != 0)) return;
    if (const auto s = shortcutOf(key, action, mods)) shown->shortcut(*s);
}

std::string utf8Of(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

void onScroll(GLFWwindow* w, double, double dy) {
    markDirty(w);
    Window* shown = stateOf(w).shown;
    if (!shown) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    shown->wheel({static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(dy));
}

void onFocus(GLFWwindow* w, int focused) {
    markDirty(w);
    stateOf(w).focused = focused != 0;
    if (!focused && stateOf(w).shown) stateOf(w).shown->focusLost();
}

void onRefresh(GLFWwindow* w) {
    NativeWindow& n = stateOf(w);
    if (!n.backend || !n.backend->reshow()) n.dirty = true;
}

}  // namespace

void installCallbacks(GLFWwindow* w) {
    // Installed before Dear ImGui's backend, which chains to them.
    glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int, int, int) { markDirty(w); });
    glfwSetScrollCallback(w, onScroll);
    glfwSetKeyCallback(w, onKey);
    glfwSetCharCallback(w, [](GLFWwindow* w, unsigned c) {
        markDirty(w);
        if (Window* shown = stateOf(w).shown; shown && shown->fieldOpen()) shown->typeText(utf8Of(c));
    });
    glfwSetWindowFocusCallback(w, onFocus);
    glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int) { markDirty(w); });
    glfwSetCursorPosCallback(w, [](GLFWwindow* w, double, double) { markDirty(w); });
    glfwSetWindowRefreshCallback(w, onRefresh);
    glfwSetWindowSizeCallback(w, [](GLFWwindow* w, int, int) { markDirty(w); });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int, int) { markDirty(w); });
    glfwSetWindowIconifyCallback(w, [](GLFWwindow* w, int) { markDirty(w); });
    // A move draws nothing; only who needs to know where the window is hears of it.
    glfwSetWindowPosCallback(w, [](GLFWwindow* w, int x, int y) {
        if (stateOf(w).moved) stateOf(w).moved(x, y);
    });
}

namespace {

// Sleeps until an event arrives or, when a timer is pending, until it is due.
void waitForEvents(std::optional<std::chrono::steady_clock::time_point> timer) {
    if (!timer) {
        glfwWaitEvents();
        return;
    }
    const std::chrono::duration<double> left = *timer - std::chrono::steady_clock::now();
    // At least a millisecond: a timer due a hair later must not make the loop spin.
    if (left.count() > 0) glfwWaitEventsTimeout(std::max(left.count(), 0.001));
    else glfwPollEvents();
}

int whole(float v) { return std::max(1, static_cast<int>(std::ceil(v))); }

// Grows the real window to the size the content needs; it never shrinks.
void fit(GLFWwindow* gw, Vec2 need) {
    int w = 0, h = 0;
    glfwGetWindowSize(gw, &w, &h);
    const int nw = std::max(w, whole(need.x)), nh = std::max(h, whole(need.y));
    if (nw != w || nh != h) glfwSetWindowSize(gw, nw, nh);
}

// The most the window can take: the primary screen's work area less the
// window manager's frame, so every control and the frame's ✕ stay on it.
Vec2 workArea(GLFWwindow* gw) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return {};
    int x = 0, y = 0, mw = 0, mh = 0, left = 0, top = 0, right = 0, bottom = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &mw, &mh);
    glfwGetWindowFrameSize(gw, &left, &top, &right, &bottom);
    if (mw <= 0 || mh <= 0) return {};
    return {static_cast<float>(std::max(1, mw - left - right)), static_cast<float>(std::max(1, mh - top - bottom))};
}

void centre(GLFWwindow* gw) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return;
    int x = 0, y = 0, mw = 0, mh = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &mw, &mh);
    glfwGetWindowSize(gw, &w, &h);
    glfwSetWindowPos(gw, x + std::max(0, (mw - w) / 2), y + std::max(0, (mh - h) / 2));
}

}  // namespace

void newNativeFrame(NativeWindow& n) {
    n.backend->newFrame();
    // The backend reads the pointer only while the window has the focus; a
    // pointer over an unfocused window should still light what it is over.
    ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsMousePosValid(&io.MousePos) && glfwGetWindowAttrib(n.window, GLFW_HOVERED)) {
        double x = 0, y = 0;
        glfwGetCursorPos(n.window, &x, &y);
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
}

void wakeLoop() { glfwPostEmptyEvent(); }

void App::startAccessibility(NativeWindow& n) {
    if (!a11y_)
        a11y_ = a11y::Bridge::start(
            [this](const std::string& id) {
                post([this, id] {
                    if (Window* m = mainWindow()) m->accessibleClick(id);
                });
            },
            [this] { post([] {}); });
    if (!a11y_) return;
    n.moved = [this](int x, int y) { a11y_->setOrigin(x, y); };
    int x = 0, y = 0;
    glfwGetWindowPos(n.window, &x, &y);
    n.moved(x, y);
}

bool App::run() {
    if (queue_->quit) return true;
    Window* w = mainWindow();
    if (!w) {
        errLine("no window to show");
        return false;
    }
    if (!native_)
        if (const auto problem = openDisplay()) {
            errLine(describe(*problem));
            return false;
        }
    NativeWindow& n = *native_;
    GLFWwindow* gw = n.window;
    n.shown = w;
    w->setNative(gw);
    w->setSizeLimit(workArea(gw));
    const Vec2 s = w->size();
    glfwSetWindowSize(gw, whole(s.x), whole(s.y));
    centre(gw);
    glfwShowWindow(gw);
    n.focused = glfwGetWindowAttrib(gw, GLFW_FOCUSED) != 0;
    {
        std::lock_guard lock(queue_->m);
        queue_->live = true;
    }
    int due = 0;
    bool a11yStarted = false;
    while (!glfwWindowShouldClose(gw) && !queue_->quit && !n.lost) {
        if (due == 0 && !n.dirty) waitForEvents(nextTimerDue());
        else glfwPollEvents();
        if (n.lost) break;
        const bool changed = runPosted() > 0;
        if (glfwWindowShouldClose(gw) || queue_->quit || n.lost) break;
        if (n.dirty) {
            due = FRAMES_PER_WAKE;
            n.dirty = false;
        } else if (changed) {
            due = std::max(due, 1);  // no input to deliver: one frame shows the change
        }
        if (due > 0) {
            fit(gw, w->size());
            const bool again = renderFrame(false);
            // After the first frame is shown: the bridge's thread asks D-Bus,
            // never this one, and takes no CPU from the start.
            if (!a11yStarted) {
                a11yStarted = true;
                startAccessibility(n);
            }
            --due;
            // A handler ran while that frame was drawn from the state before it.
            if (again) due = std::max(due, 1);
            // A handler in that frame may have grown the content; the resize
            // event that follows brings the frames that draw it.
            fit(gw, w->size());
        }
    }

    {
        std::lock_guard lock(queue_->m);
        queue_->live = false;
    }
    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(imgui_));
    if (a11y_) a11y_->close();
    if (n.lost) {
        // The server is gone with the window: nothing is destroyed on it.
        w->setNative(nullptr);
        errLine("the display went away (its X server closed the connection)");
        return false;
    }
    n.backend->detach();
    w->setNative(nullptr);
    glfwDestroyWindow(gw);
    glfwTerminate();
    native_.reset();
    return true;
}

}  // namespace tarnlink::tk
