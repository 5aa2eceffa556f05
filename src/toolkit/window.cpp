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

bool Window::setIcon(int w, int h, std::vector<uint8_t> rgba) { return setIcons({{w, h, std::move(rgba)}}); }

bool Window::setIcons(std::vector<IconImage> images) {
    // All images are checked before icons_ changes, so one bad image leaves the old set in place.
    // Four bytes a pixel: 16 by 16 needs 1024.
    for (const IconImage& i : images)
        if (i.width <= 0 || i.height <= 0 ||
            i.rgba.size() != static_cast<std::size_t>(i.width) * static_cast<std::size_t>(i.height) * 4)
            return false;
    if (images.empty()) return false;
    icons_ = std::move(images);
    applyIcon();
    return true;
}

const std::vector<uint8_t>& Window::iconPixels() const {
    // Static, so the reference returned outlives the call.
    static const std::vector<uint8_t> none;
    return icons_.empty() ? none : icons_.front().rgba;
}

void Window::applyTitle() const {
    if (native_) glfwSetWindowTitle(static_cast<GLFWwindow*>(native_), title_.c_str());
}

void Window::applyIcon() const {
    if (!native_ || icons_.empty()) return;
    // GLFWimage only borrows the pixels, which icons_ keeps alive; GLFW copies them during the
    // call and does not write through the pointer.
    std::vector<GLFWimage> images;
    for (const IconImage& i : icons_)
        images.push_back(GLFWimage{i.width, i.height, const_cast<unsigned char*>(i.rgba.data())});
    glfwSetWindowIcon(static_cast<GLFWwindow*>(native_), static_cast<int>(images.size()), images.data());
}

// Title, icons and resizability set while there was no native window were only stored; they take
// effect here.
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
    // These may point into the tree just replaced, as may the tooltip's widget, which
    // hideTooltip() drops.
    pressWidget_ = nullptr;
    focus_ = nullptr;
    hideTooltip();
    // The options of a select list that may be gone, and the field that
    // would pick into it.
    closePopup();
    closeField();
}

void Window::setMaster() { master_ = true; }

void Window::setFixedSize(bool fixed) {
    fixedSize_ = fixed;
    if (native_) glfwSetWindowAttrib(static_cast<GLFWwindow*>(native_), GLFW_RESIZABLE, fixed ? GLFW_FALSE : GLFW_TRUE);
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
        // Dialogs lie over the content and each other, so the largest need on each axis counts,
        // not the sum.
        r = {std::max(r.x, d.x + margins), std::max(r.y, d.y + margins)};
    }
    return r;
}

// Brings size_ up to date on each call, though const. Whatever required() reaches must read size_
// instead of calling this, or the two would recurse; dialogLayout() does so.
Vec2 Window::size() const {
    if (sizeScale_ != scale()) {
        if (sizeScale_ > 0) {
            // A move from scale 1 to 1.5 turns a width of 400 into 600.
            const float k = scale() / sizeScale_;
            size_ = {std::round(size_.x * k), std::round(size_.y * k)};
        }
        sizeScale_ = scale();
    }
    const Vec2 r = required();
    // Only grows: content that shrinks later leaves the window as large as it was.
    size_ = {std::max(size_.x, std::ceil(r.x)), std::max(size_.y, std::ceil(r.y))};
    // Applied last, so the limit beats what the content needs: 900 under a limit of 800.6 gives
    // 800. Zero or less means no limit.
    if (limit_.x > 0) size_.x = std::min(size_.x, std::floor(limit_.x));
    if (limit_.y > 0) size_.y = std::min(size_.y, std::floor(limit_.y));
    return size_;
}

void Window::setSizeLimit(Vec2 limit) { limit_ = limit; }

void Window::layout() {
    const Vec2 s = size();
    const float pad = px(PADDING);
    if (content_) content_->place({pad, pad}, {s.x - 2 * pad, s.y - 2 * pad});
}

}  // namespace tarnlink::tk
