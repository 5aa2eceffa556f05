/*
 * Keeps a widget's rectangle and tests points against it; right and bottom edges are outside, so
 * abutting widgets share no point.
 */
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

Widget::~Widget() = default;

void Widget::place(Vec2 pos, Vec2 size) {
    pos_ = pos;
    size_ = size;
}

Widget* Widget::hit(Vec2) { return nullptr; }

bool Widget::contains(Vec2 p) const {
    return p.x >= pos_.x && p.y >= pos_.y && p.x < pos_.x + size_.x && p.y < pos_.y + size_.y;
}

}  // namespace tarnlink::tk
