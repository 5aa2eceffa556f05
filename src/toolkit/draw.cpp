// Drawing primitives and the stock icons, drawn as vectors.
#include <algorithm>
#include <cmath>

#include "toolkit/frame.h"

namespace tarnlink::tk {

ImU32 toImU32(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

Color shade(Color c, Color s) {
    auto mix = [&](uint8_t v, uint8_t sv) { return uint8_t((v * (255 - s.a) + sv * s.a + 127) / 255); };
    return Color{mix(c.r, s.r), mix(c.g, s.g), mix(c.b, s.b), c.a};
}

float lineHeight() { return fonts().size; }

void drawText(const Frame& f, Vec2 p, Color c, std::string_view text) {
    // Whole pixels keep the hinted glyphs sharp.
    f.dl->AddText(f.fonts->sans, f.fonts->size, ImVec2(std::round(p.x), std::round(p.y)), toImU32(c), text.data(),
                  text.data() + text.size());
}

void drawBody(const Frame& f, Vec2 p, Vec2 size, Color c) {
    f.dl->AddRectFilled(iv(p), ImVec2(p.x + size.x, p.y + size.y), toImU32(c), px(4));
}

float shadowReach() { return std::max(1.0f, std::round(px(1))); }

void drawShadow(const Frame& f, Vec2 p, Vec2 size) {
    const float d = shadowReach();
    f.dl->AddRectFilled(ImVec2(p.x - d, p.y - d), ImVec2(p.x + size.x + d, p.y + size.y + 3 * d),
                        toImU32(f.pal->shadow), px(2));
}

// The icons are designed on a 24-unit grid (with a 2-unit border), like the
// common material icons, and scaled to the square they are drawn in.
namespace {
struct Grid {
    Vec2 o;
    float k;
    ImVec2 operator()(float x, float y) const { return ImVec2(o.x + x * k, o.y + y * k); }
    float len(float v) const { return v * k; }
};
}  // namespace

void drawIcon(ImDrawList* dl, Icon icon, Vec2 p, float side, ImU32 col) {
    const Grid g{p, side / 24.0f};
    constexpr int SEGMENTS = 48;
    switch (icon) {
    case Icon::None: break;
    case Icon::RadioEmpty: dl->AddCircle(g(12, 12), g.len(9), col, SEGMENTS, g.len(2)); break;
    case Icon::RadioFilled:
        dl->AddCircle(g(12, 12), g.len(9), col, SEGMENTS, g.len(2));
        dl->AddCircleFilled(g(12, 12), g.len(5), col, SEGMENTS);
        break;
    case Icon::RadioBarred:
        // Wider than the light's ring, and barred: told apart by its shape
        // as well as its colour.
        dl->AddCircle(g(12, 12), g.len(9), col, SEGMENTS, g.len(3));
        dl->AddLine(g(7, 12), g(17, 12), col, g.len(3));
        break;
    case Icon::Search:
        dl->AddCircle(g(9.5f, 9.5f), g.len(5.5f), col, SEGMENTS, g.len(2));
        dl->AddLine(g(13.5f, 13.5f), g(20, 20), col, g.len(2.5f));
        break;
    case Icon::Confirm: {
        const ImVec2 pts[] = {g(4.5f, 12.5f), g(9, 17), g(19.5f, 6.5f)};
        dl->AddPolyline(pts, 3, col, ImDrawFlags_None, g.len(2.2f));
        break;
    }
    case Icon::Cancel:
        dl->AddLine(g(6, 6), g(18, 18), col, g.len(2.2f));
        dl->AddLine(g(18, 6), g(6, 18), col, g.len(2.2f));
        break;
    case Icon::Info:
        dl->AddCircle(g(12, 12), g.len(9), col, SEGMENTS, g.len(2));
        dl->AddCircleFilled(g(12, 7.75f), g.len(1.4f), col, 16);
        dl->AddRectFilled(g(11, 10.5f), g(13, 17.5f), col);
        break;
    }
}

void drawDropDownArrow(ImDrawList* dl, Vec2 p, float side, ImU32 col) {
    const Grid g{p, side / 24.0f};
    dl->AddTriangleFilled(g(7, 10), g(17, 10), g(12, 15), col);
}

}  // namespace tarnlink::tk
