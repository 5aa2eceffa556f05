// One frame being drawn: where to draw, in which colours, and the pointer state
// the widgets' looks depend on. Internal to the toolkit.
#pragma once

#include <string_view>

#include <imgui.h>

#include "toolkit/fonts.h"
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

struct Frame {
    ImDrawList* dl = nullptr;
    const Palette* pal = nullptr;
    const Fonts* fonts = nullptr;
    const Widget* hovered = nullptr;  // under the pointer, nothing else held
    const Widget* held = nullptr;     // pressed and still under the pointer
    Vec2 pointer{-1, -1};             // window point; where hovered looks
};

ImU32 toImU32(Color c);
// c seen through a veil of the shadow colour (a held button's look).
Color shade(Color c, Color shadow);

inline ImVec2 iv(Vec2 v) { return ImVec2(v.x, v.y); }

// Text of the controls' font with its top-left corner at p.
void drawText(const Frame& f, Vec2 p, Color c, std::string_view text);
// Line height of the controls' font.
float lineHeight();
// A stock icon in the square of side `side` at top-left p.
void drawIcon(ImDrawList* dl, Icon icon, Vec2 p, float side, ImU32 col);
// A select list's drop-down arrow in the same kind of square.
void drawDropDownArrow(ImDrawList* dl, Vec2 p, float side, ImU32 col);
// A control's rounded body.
void drawBody(const Frame& f, Vec2 p, Vec2 size, Color c);
// A menu's or dialog's shadow around the rectangle.
void drawShadow(const Frame& f, Vec2 p, Vec2 size);
// How far that shadow reaches past a box's left, top and right sides; below
// it reaches three times as far.
float shadowReach();

}  // namespace tarnlink::tk
