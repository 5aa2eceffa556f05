// Horizontal and vertical boxes: children in order at their minimum size along
// the axis, PADDING apart, stretched across; left-over space stays empty at the end.
#include <algorithm>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// The box's axis and the other one.
float& along(Vec2& v, bool horizontal) { return horizontal ? v.x : v.y; }
float& across(Vec2& v, bool horizontal) { return horizontal ? v.y : v.x; }

}  // namespace

Box::Box(std::vector<WidgetPtr> children, bool horizontal) : children_(std::move(children)), horizontal_(horizontal) {
    std::erase(children_, nullptr);
}

Vec2 Box::minSize() const {
    const bool h = horizontal_;
    Vec2 total;
    for (const auto& c : children_) {
        Vec2 m = c->minSize();
        along(total, h) += along(m, h);
        across(total, h) = std::max(across(total, h), across(m, h));
    }
    if (children_.size() > 1) along(total, h) += px(PADDING) * static_cast<float>(children_.size() - 1);
    return total;
}

void Box::place(Vec2 pos, Vec2 size) {
    Widget::place(pos, size);
    const bool h = horizontal_;
    Vec2 at = pos;
    for (const auto& c : children_) {
        Vec2 m = c->minSize();
        Vec2 s;
        along(s, h) = along(m, h);
        across(s, h) = across(size, h);
        c->place(at, s);
        along(at, h) += along(m, h) + px(PADDING);
    }
}

Widget* Box::hit(Vec2 p) {
    if (!contains(p)) return nullptr;
    for (const auto& c : children_)
        if (Widget* w = c->hit(p)) return w;
    return nullptr;
}

void Box::draw(Frame& f) const {
    for (const auto& c : children_) c->draw(f);
}

}  // namespace tarnlink::tk
