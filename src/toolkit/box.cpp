// Horizontal and vertical boxes: children in order at their minimum size along
// the axis, PADDING apart, stretched across; left-over space stays empty at the end.
#include <algorithm>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// Axis-generic helpers: `along` picks the box's axis, `across` the other one.
template <bool Horizontal>
float& along(Vec2& v) {
    return Horizontal ? v.x : v.y;
}
template <bool Horizontal>
float& across(Vec2& v) {
    return Horizontal ? v.y : v.x;
}

template <bool H>
Vec2 boxMinSize(const std::vector<WidgetPtr>& children) {
    Vec2 total;
    for (const auto& c : children) {
        Vec2 m = c->minSize();
        along<H>(total) += along<H>(m);
        across<H>(total) = std::max(across<H>(total), across<H>(m));
    }
    if (children.size() > 1) along<H>(total) += px(PADDING) * static_cast<float>(children.size() - 1);
    return total;
}

template <bool H>
void boxPlace(const std::vector<WidgetPtr>& children, Vec2 pos, Vec2 size) {
    Vec2 at = pos;
    for (const auto& c : children) {
        Vec2 m = c->minSize();
        Vec2 s;
        along<H>(s) = along<H>(m);
        across<H>(s) = across<H>(size);
        c->place(at, s);
        along<H>(at) += along<H>(m) + px(PADDING);
    }
}

Widget* boxHit(const std::vector<WidgetPtr>& children, Vec2 p) {
    for (const auto& c : children)
        if (Widget* w = c->hit(p)) return w;
    return nullptr;
}

}  // namespace

HBox::HBox(std::vector<WidgetPtr> children) : children_(std::move(children)) {
    std::erase(children_, nullptr);
}

Vec2 HBox::minSize() const { return boxMinSize<true>(children_); }

void HBox::place(Vec2 pos, Vec2 size) {
    Widget::place(pos, size);
    boxPlace<true>(children_, pos, size);
}

Widget* HBox::hit(Vec2 p) { return contains(p) ? boxHit(children_, p) : nullptr; }

void HBox::draw(Frame& f) const {
    for (const auto& c : children_) c->draw(f);
}

VBox::VBox(std::vector<WidgetPtr> children) : children_(std::move(children)) {
    std::erase(children_, nullptr);
}

Vec2 VBox::minSize() const { return boxMinSize<false>(children_); }

void VBox::place(Vec2 pos, Vec2 size) {
    Widget::place(pos, size);
    boxPlace<false>(children_, pos, size);
}

Widget* VBox::hit(Vec2 p) { return contains(p) ? boxHit(children_, p) : nullptr; }

void VBox::draw(Frame& f) const {
    for (const auto& c : children_) c->draw(f);
}

}  // namespace tarnlink::tk
