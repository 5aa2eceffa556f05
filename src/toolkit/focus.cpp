// The keyboard focus: Tab order through the content's controls, pressing the
// focused one, and the ring that shows where it is.
#include <algorithm>
#include <cmath>

#include "toolkit/frame.h"

namespace tarnlink::tk {

void Box::focusChain(std::vector<Widget*>& out) {
    for (const auto& c : children_) c->focusChain(out);
}

std::vector<Widget*> Window::focusable() const {
    std::vector<Widget*> chain;
    if (content_) content_->focusChain(chain);
    return chain;
}

Widget* Window::focused() const {
    // Only a widget still in the content: a box may have been replaced beneath it.
    const auto chain = focusable();
    return std::find(chain.begin(), chain.end(), focus_) != chain.end() ? focus_ : nullptr;
}

void Window::moveFocus(bool back) {
    const auto chain = focusable();
    if (chain.empty()) return;
    const auto at = std::find(chain.begin(), chain.end(), focus_);
    const auto n = static_cast<std::ptrdiff_t>(chain.size());
    std::ptrdiff_t i = 0;
    if (at == chain.end())
        i = back ? n - 1 : 0;  // the first Tab enters at either end
    else
        i = ((at - chain.begin()) + (back ? n - 1 : 1)) % n;  // around the ends
    focus_ = chain[static_cast<std::size_t>(i)];
}

bool Window::pressFocused() {
    Widget* w = focused();
    if (!w) return false;
    layout();
    const bool menuBefore = popup_.open;
    // As a click at its lower-left corner: a menu opens below the control.
    w->activate(*this, {w->position().x, w->position().y + w->size().y});
    if (popup_.open && !menuBefore && popup_.current < 0 && !popup_.items.empty()) popup_.current = 0;
    return true;
}

void Window::drawFocus(Frame& f) const {
    const Widget* w = focused();
    if (!w) return;
    const float t = std::max(1.0f, std::round(px(1.5f)));
    const Vec2 p = w->position(), s = w->size();
    f.dl->AddRect(ImVec2(p.x + t / 2, p.y + t / 2), ImVec2(p.x + s.x - t / 2, p.y + s.y - t / 2),
                  toImU32(f.pal->text), px(4), ImDrawFlags_None, t);
}

}  // namespace tarnlink::tk
