// The window's shortcuts, the mouse wheel, the dim status line and the
// clipboard: input and output the program acts on wherever the focus is.
#include <cmath>

#include <GLFW/glfw3.h>

#include "toolkit/frame.h"

namespace tarnlink::tk {

void Window::setShortcuts(std::function<bool(Shortcut)> f) { shortcuts_ = std::move(f); }

bool Window::shortcut(Shortcut s) {
    // A dialog is modal: nothing behind it answers.
    if (!dialogs_.empty() || field_.open) return false;
    // An open select list pages through its options first.
    if (popupShortcut(s)) return true;
    return shortcuts_ && shortcuts_(s);
}

void Window::setWheel(std::function<void(Vec2, float)> f) { wheel_ = std::move(f); }

void Window::wheel(Vec2 at, float steps) {
    if (!dialogs_.empty() || field_.open || steps == 0) return;
    layout();
    if (popup_.open) {
        // Over an open select list it scrolls; nothing else hears it.
        scrollPopup(at, steps);
        return;
    }
    if (content_)
        if (Widget* w = content_->hit(at); w && w->scroll(at, steps)) return;
    if (wheel_) wheel_(at, steps);
}

void Window::setStatusLine(std::string text) { status_ = std::move(text); }

void Window::drawStatus(Frame& f) const {
    if (status_.empty() || !content_) return;
    // Bottom right of the content, over what lies there, on the window's
    // background so that it reads as one line of its own.
    const Vec2 end{content_->position().x + content_->size().x, content_->position().y + content_->size().y};
    const float w = std::ceil(textWidth(status_)), h = std::ceil(lineHeight());
    const Vec2 p{std::round(std::max(content_->position().x, end.x - w)), std::round(end.y - h)};
    f.dl->AddRectFilled(ImVec2(p.x - px(PADDING), p.y), ImVec2(end.x, end.y), toImU32(f.pal->background));
    drawText(f, p, f.pal->placeholder, status_);
}

void App::setClipboard(std::string text) {
    clipboard_ = std::move(text);
    // X11 serves the clipboard from the window while the loop runs.
    for (Window& w : windows_)
        if (w.native()) {
            glfwSetClipboardString(static_cast<GLFWwindow*>(w.native()), clipboard_.c_str());
            break;
        }
}

}  // namespace tarnlink::tk
