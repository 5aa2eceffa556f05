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
    if (at == chain.end()) i = back ? n - 1 : 0;               // the first Tab enters at either end
    else i = ((at - chain.begin()) + (back ? n - 1 : 1)) % n;  // around the ends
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
    // Four bars on whole pixels along the control's edges: crisp at every scale.
    const float t = std::max(1.0f, std::round(px(1.5f)));
    const float x0 = std::round(w->position().x), y0 = std::round(w->position().y);
    const float x1 = std::round(w->position().x + w->size().x), y1 = std::round(w->position().y + w->size().y);
    const ImU32 c = toImU32(f.pal->text);
    f.dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + t), c);
    f.dl->AddRectFilled(ImVec2(x0, y1 - t), ImVec2(x1, y1), c);
    f.dl->AddRectFilled(ImVec2(x0, y0 + t), ImVec2(x0 + t, y1 - t), c);
    f.dl->AddRectFilled(ImVec2(x1 - t, y0 + t), ImVec2(x1, y1 - t), c);
}

}  // namespace tarnlink::tk
