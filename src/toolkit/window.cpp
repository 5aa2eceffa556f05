// The window's own state: title, icon, content, role and size.
#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>

#include "toolkit/frame.h"

namespace tarnlink::tk {

Window::Window(App& app, std::string title) : app_(app), title_(std::move(title)) {}

Window::~Window() = default;

void Window::setTitle(std::string t) {
    title_ = std::move(t);
    applyTitle();
}

bool Window::setIcon(int w, int h, std::vector<uint8_t> rgba) {
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
        return false;
    iconW_ = w;
    iconH_ = h;
    icon_ = std::move(rgba);
    applyIcon();
    return true;
}

void Window::applyTitle() const {
    if (native_) glfwSetWindowTitle(static_cast<GLFWwindow*>(native_), title_.c_str());
}

void Window::applyIcon() const {
    if (!native_ || icon_.empty()) return;
    GLFWimage image{iconW_, iconH_, const_cast<unsigned char*>(icon_.data())};
    glfwSetWindowIcon(static_cast<GLFWwindow*>(native_), 1, &image);
}

void Window::setNative(void* glfwWindow) {
    native_ = glfwWindow;
    if (!native_) return;
    applyTitle();
    applyIcon();
    glfwSetWindowAttrib(static_cast<GLFWwindow*>(native_), GLFW_RESIZABLE, fixedSize_ ? GLFW_FALSE : GLFW_TRUE);
}

void Window::setContent(WidgetPtr c) {
    content_ = std::move(c);
    // A press that started on the old content must not complete on the new one.
    pressTarget_ = Target::None;
    pressWidget_ = nullptr;
    focus_ = nullptr;
    hideTooltip();
    // The options of a select list that may be gone.
    closePopup();
}

void Window::setMaster() { master_ = true; }

void Window::setFixedSize(bool fixed) {
    fixedSize_ = fixed;
    if (native_)
        glfwSetWindowAttrib(static_cast<GLFWwindow*>(native_), GLFW_RESIZABLE, fixed ? GLFW_FALSE : GLFW_TRUE);
}

Vec2 Window::required() const {
    const float margins = 2 * px(PADDING);
    Vec2 r{margins, margins};
    if (content_) {
        const Vec2 m = content_->minSize();
        r = {m.x + margins, m.y + margins};
    }
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        const Vec2 d = dialogBoxSize(dialogs_[i]);
        r = {std::max(r.x, d.x + margins), std::max(r.y, d.y + margins)};
    }
    return r;
}

Vec2 Window::size() const {
    if (sizeScale_ != scale()) {
        if (sizeScale_ > 0) {
            const float k = scale() / sizeScale_;
            size_ = {std::round(size_.x * k), std::round(size_.y * k)};
        }
        sizeScale_ = scale();
    }
    const Vec2 r = required();
    size_ = {std::max(size_.x, std::ceil(r.x)), std::max(size_.y, std::ceil(r.y))};
    return size_;
}

void Window::layout() {
    const Vec2 s = size();
    const float pad = px(PADDING);
    if (content_) content_->place({pad, pad}, {s.x - 2 * pad, s.y - 2 * pad});
}

}  // namespace tarnlink::tk
