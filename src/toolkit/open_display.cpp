// Connecting to the desktop: GLFW, the content scale, the fonts, and the real
// window made hidden with the renderer's needs, so that a desktop which cannot
// show it is found before the program does anything else.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "sink/line_sink.h"
#include "toolkit/backend.h"
#include "toolkit/content_scale.h"
#include "toolkit/fonts.h"

namespace tarnlink::tk {

namespace {

// GLFW reports errors on the thread that made the call. While the display is
// being opened (main thread) the text is kept for the failure; afterwards
// every error is printed.
bool keepErrors = false;
std::string lastError;

void onGlfwError(int code, const char* text) {
    if (keepErrors) lastError = text ? text : "";
    else errLine("GLFW error " + std::to_string(code) + ": " + (text ? text : ""));
}

[[maybe_unused]] bool isSet(const char* name) {  // not asked on Windows
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

Renderer chosenRenderer() {
#ifdef __APPLE__
    return Renderer::Gl3;
#else
    if (const char* r = std::getenv("TARNLINK_RENDERER"); r && *r) {
        if (!std::strcmp(r, "gl")) return Renderer::Gl3;
        if (!std::strcmp(r, "software")) return Renderer::Software;
        errLine(std::string("TARNLINK_RENDERER=") + r + " is neither gl nor software; using the default");
    }
    // GLFW 3.3 here is built for X11 alone (or Win32, where GDI shows the frames).
    return Renderer::Software;
#endif
}

std::string describe(const DisplayProblem& p) {
    const std::string detail = p.detail.empty() ? "" : " (" + p.detail + ")";
    switch (p.kind) {
    case DisplayFailure::NoDesktop: return "no graphical desktop: DISPLAY or WAYLAND_DISPLAY is not set";
    case DisplayFailure::CannotOpen: return "cannot open the display" + detail;
    case DisplayFailure::NoOpenGL3: return "the display offers no OpenGL 3.0" + detail;
    }
    return "cannot open a window";
}

std::optional<DisplayProblem> App::openDisplay() {
    if (native_) return std::nullopt;
#if !defined(__APPLE__) && !defined(_WIN32)
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return DisplayProblem{DisplayFailure::NoDesktop, ""};
#endif
    keepErrors = true;
    lastError.clear();
    glfwSetErrorCallback(onGlfwError);
    auto fail = [](DisplayFailure kind) {
        keepErrors = false;
        return DisplayProblem{kind, lastError};
    };
    if (!glfwInit()) return fail(DisplayFailure::CannotOpen);
    // Taken once, before anything is sized: every size and the fonts follow.
    setContentScale(monitorContentScale());
    fonts();  // the atlas for it, built before the window shows, not in its first frame

    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(imgui_));
    auto n = std::make_unique<NativeWindow>();
    Renderer renderer = chosenRenderer();
    for (;;) {
        auto backend = renderer == Renderer::Software ? makeSoftwareBackend() : makeGl3Backend();
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);           // shown by run(), once sized and centred
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);  // our own scale only
        // WM_CLASS is the application's id, as its desktop entry's StartupWMClass
        // says, so that docks show the window under the launcher's icon.
        glfwWindowHintString(GLFW_X11_CLASS_NAME, appId_.c_str());
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appId_.c_str());
        backend->hint();
        // run() gives it the window's title and size.
        GLFWwindow* gw = glfwCreateWindow(1, 1, "", nullptr, nullptr);
        if (!gw) {
            const DisplayFailure kind =
                renderer == Renderer::Gl3 ? DisplayFailure::NoOpenGL3 : DisplayFailure::CannotOpen;
            glfwTerminate();
            return fail(kind);
        }
        glfwSetWindowUserPointer(gw, n.get());
        installCallbacks(gw);  // before Dear ImGui's, which chain to them
        if (backend->attach(gw)) {
            n->window = gw;
            n->backend = std::move(backend);
            break;
        }
        glfwDestroyWindow(gw);
        if (renderer == Renderer::Gl3) {
            glfwTerminate();
            return fail(DisplayFailure::NoOpenGL3);
        }
        renderer = Renderer::Gl3;  // the backend said why, in one line
    }
    keepErrors = false;
#ifndef __APPLE__
    watchDisplayLoss(*n);
#endif
    native_ = std::move(n);
    return std::nullopt;
}

}  // namespace tarnlink::tk
