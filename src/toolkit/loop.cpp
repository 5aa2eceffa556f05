// The event loop on the main thread: one real window over GLFW and OpenGL 3.
//
// It sleeps in glfwWaitEvents while nothing happens, or in a timed wait until
// the next timer is due. An input event or an
// expose wakes it for FRAMES_PER_WAKE frames: the first applies the input, the
// second lets Dear ImGui's backend deliver a button release that arrived
// together with its press. A queued change alone needs one frame, and so
// does a click whose handler ran while a frame was being drawn.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "toolkit/content_scale.h"
#include "toolkit/fonts.h"
#include "toolkit/handoff.h"

namespace tarnlink::tk {

namespace {

constexpr int FRAMES_PER_WAKE = 2;

// Lives on run()'s stack; GLFW's callbacks reach it through the window.
struct LoopState {
    Window& window;
    bool dirty = true;
};

LoopState& stateOf(GLFWwindow* w) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(w)); }
void markDirty(GLFWwindow* w) { stateOf(w).dirty = true; }

// The toolkit's keys; held Tab, Up and Down repeat.
std::optional<Key> keyOf(int key, int action) {
    const bool repeat = action == GLFW_REPEAT;
    if (action != GLFW_PRESS && !repeat) return std::nullopt;
    switch (key) {
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_DOWN: return Key::Down;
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

void onKey(GLFWwindow* w, int key, int, int action, int mods) {
    markDirty(w);
    // Handlers run here, on the GUI thread, in the order of the input.
    if (const auto k = keyOf(key, action)) stateOf(w).window.pressKey(*k, (mods & GLFW_MOD_SHIFT) != 0);
}

void onFocus(GLFWwindow* w, int focused) {
    markDirty(w);
    if (!focused) stateOf(w).window.focusLost();
}

void installCallbacks(GLFWwindow* w) {
    // Installed before Dear ImGui's backend, which chains to them.
    glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int, int, int) { markDirty(w); });
    glfwSetScrollCallback(w, [](GLFWwindow* w, double, double) { markDirty(w); });
    glfwSetKeyCallback(w, onKey);
    glfwSetCharCallback(w, [](GLFWwindow* w, unsigned) { markDirty(w); });
    glfwSetWindowFocusCallback(w, onFocus);
    glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int) { markDirty(w); });
    glfwSetCursorPosCallback(w, [](GLFWwindow* w, double, double) { markDirty(w); });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* w) { markDirty(w); });
    glfwSetWindowSizeCallback(w, [](GLFWwindow* w, int, int) { markDirty(w); });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int, int) { markDirty(w); });
    glfwSetWindowIconifyCallback(w, [](GLFWwindow* w, int) { markDirty(w); });
}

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

void reportError(int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); }

int whole(float v) { return std::max(1, static_cast<int>(std::ceil(v))); }

// Grows the real window to the size the content needs; it never shrinks.
void fit(GLFWwindow* gw, Vec2 need) {
    int w = 0, h = 0;
    glfwGetWindowSize(gw, &w, &h);
    const int nw = std::max(w, whole(need.x)), nh = std::max(h, whole(need.y));
    if (nw != w || nh != h) glfwSetWindowSize(gw, nw, nh);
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

void backendNewFrame(void* glfwWindow) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The backend reads the pointer only while the window has the focus; a
    // pointer over an unfocused window should still light what it is over.
    auto* gw = static_cast<GLFWwindow*>(glfwWindow);
    ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsMousePosValid(&io.MousePos) && glfwGetWindowAttrib(gw, GLFW_HOVERED)) {
        double x = 0, y = 0;
        glfwGetCursorPos(gw, &x, &y);
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
}

void backendPresent(void* glfwWindow, Color c) {
    auto* gw = static_cast<GLFWwindow*>(glfwWindow);
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(gw, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(gw);
}

void wakeLoop() { glfwPostEmptyEvent(); }

bool App::run() {
    if (queue_->quit) return true;
    Window* w = mainWindow();
    if (!w) {
        std::fprintf(stderr, "no window to show\n");
        return false;
    }
    glfwSetErrorCallback(reportError);
    if (!glfwInit()) return false;
    // Taken once, before the window is sized: every size and the fonts follow.
    setContentScale(monitorContentScale());
    fonts();  // the atlas for it, built before the window shows, not in its first frame

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once sized and centred
    glfwWindowHint(GLFW_RESIZABLE, w->fixedSize() ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);  // our own scale only
    // WM_CLASS is the application's id, as its desktop entry's StartupWMClass
    // says, so that docks show the window under the launcher's icon.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, appId_.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appId_.c_str());
#ifdef __APPLE__
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    const char* glsl = "#version 150";
#else
    // At least 3.0; Mesa then gives its newest compatibility profile, whose
    // vertex offsets let a draw list pass 64k vertices. (A core profile
    // under Xvfb presented frames late.)
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    const char* glsl = "#version 130";
#endif
    const Vec2 s = w->size();
    GLFWwindow* gw = glfwCreateWindow(whole(s.x), whole(s.y), w->title().c_str(), nullptr, nullptr);
    if (!gw) {
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(gw);
    glfwSwapInterval(1);
    LoopState state{*w};
    glfwSetWindowUserPointer(gw, &state);
    installCallbacks(gw);

    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(imgui_));
    ImGui_ImplGlfw_InitForOpenGL(gw, true);
    ImGui_ImplOpenGL3_Init(glsl);
    w->setNative(gw);
    centre(gw);
    glfwShowWindow(gw);
    {
        std::lock_guard lock(queue_->m);
        queue_->live = true;
    }

    int due = 0;
    while (!glfwWindowShouldClose(gw) && !queue_->quit) {
        if (due == 0 && !state.dirty)
            waitForEvents(nextTimerDue());
        else
            glfwPollEvents();
        const bool changed = runPosted() > 0;
        if (glfwWindowShouldClose(gw) || queue_->quit) break;
        if (state.dirty) {
            due = FRAMES_PER_WAKE;
            state.dirty = false;
        } else if (changed) {
            due = std::max(due, 1);  // no input to deliver: one frame shows the change
        }
        if (due > 0) {
            fit(gw, w->size());
            const bool again = renderFrame(false);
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
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    w->setNative(nullptr);
    glfwDestroyWindow(gw);
    glfwTerminate();
    return true;
}

}  // namespace tarnlink::tk
