// How the real window is drawn: the seam between the event loop and the two
// ways a frame reaches the screen, OpenGL 3 (backend_gl3.cpp) and software
// drawing shown through X11 (backend_software.cpp). Internal to the toolkit.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/toolkit.h"

struct GLFWwindow;

namespace tarnlink::tk {

enum class Renderer { Gl3, Software };

// TARNLINK_RENDERER=gl or =software when set; otherwise software drawing
// where the window is an X11 one, OpenGL 3 elsewhere.
Renderer chosenRenderer();

class Backend {
public:
    virtual ~Backend() = default;
    virtual Renderer kind() const = 0;
    // The window hints its window needs, before glfwCreateWindow.
    virtual void hint() = 0;
    // Prepares to draw into the new window and installs Dear ImGui's GLFW
    // side. False, with one line on standard error saying why, when it cannot
    // serve this window (then the window must be destroyed).
    virtual bool attach(GLFWwindow*) = 0;
    // Before ImGui::NewFrame.
    virtual void newFrame() = 0;
    // Draws Dear ImGui's draw data over the colour and shows it.
    virtual void present(Color clear) = 0;
    // After an expose: true when the last frame was shown again as it was,
    // false when a frame must be drawn.
    virtual bool reshow() = 0;
    // Before the window is destroyed.
    virtual void detach() = 0;
};

std::unique_ptr<Backend> makeGl3Backend();
std::unique_ptr<Backend> makeSoftwareBackend();

// The real window and what draws it, from openDisplay() until run() ends.
struct NativeWindow {
    GLFWwindow* window = nullptr;
    std::unique_ptr<Backend> backend;
    bool dirty = true;                    // input or an expose since the last frame
    Window* shown = nullptr;              // the Window object it stands for, while run() runs
    bool focused = false;                 // the window has the keyboard focus
    std::function<void(int, int)> moved;  // the window's content moved on the screen
    // The display's connection broke (any thread sets it; display_loss.cpp):
    // nothing more reaches the screen and the loop ends.
    std::atomic<bool> lost{false};
};

// Has the loss of the display's connection set `lost` instead of ending the
// process (display_loss.cpp).
void watchDisplayLoss(NativeWindow&);

// The loop's input and expose callbacks, installed before Dear ImGui's (loop.cpp).
void installCallbacks(GLFWwindow*);
// The real window's side of a new frame (loop.cpp).
void newNativeFrame(NativeWindow&);

}  // namespace tarnlink::tk
