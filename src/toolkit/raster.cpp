// The software rasteriser. Positions are taken to 1/256 pixel in integers, so
// coverage is exact: a pixel is drawn when its centre lies inside the
// triangle, or on a top or left edge (the usual fill rule, in the window's
// y-down coordinates), so triangles that share an edge blend no pixel twice.
// Colours and texture coordinates are interpolated linearly, as the GL
// pipeline does for a flat 2-D projection.
#include "toolkit/raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnlink::tk {

namespace {

constexpr int SUB = 256;        // sub-pixel steps per pixel
constexpr float FAR = 1 << 21;  // farther out than any window; keeps products in 64 bits

struct Rgba {
    float r, g, b, a;  // 0..1
    bool operator==(const Rgba&) const = default;
};

struct Vert {
    int64_t x, y;  // 1/SUB pixel
    float u, v;
    Rgba c;
};

// Pixel rows and columns [x0, x1) x [y0, y1).
struct PixelBox {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Rgba rgbaOf(ImU32 c) {
    constexpr float k = 1.0f / 255;
    return {((c >> IM_COL32_R_SHIFT) & 0xFF) * k, ((c >> IM_COL32_G_SHIFT) & 0xFF) * k,
            ((c >> IM_COL32_B_SHIFT) & 0xFF) * k, ((c >> IM_COL32_A_SHIFT) & 0xFF) * k};
}

int64_t fixed(float v) { return std::llround(std::clamp(std::isnan(v) ? 0.0f : v, -FAR, FAR) * SUB); }

int64_t floorDiv(int64_t n, int64_t d) {  // d > 0
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

// First pixel whose centre is at or beyond the fixed-point coordinate.
int64_t firstCentreFrom(int64_t v) { return ceilDiv(v - SUB / 2, SUB); }

int wrap(int i, int n) {
    i %= n;
    return i < 0 ? i + n : i;
}

// GL_LINEAR with GL_REPEAT: the four texels around the point, weighted.
float sample(const AlphaTexture* t, float u, float v) {
    if (!t || !t->alpha || t->width <= 0 || t->height <= 0) return 1.0f;
    const float s = std::clamp(u * t->width - 0.5f, -FAR, FAR), q = std::clamp(v * t->height - 0.5f, -FAR, FAR);
    const float fs = std::floor(s), fq = std::floor(q);
    const float wx = s - fs, wy = q - fq;
    const int x0 = wrap(static_cast<int>(fs), t->width), x1 = wrap(x0 + 1, t->width);
    const int y0 = wrap(static_cast<int>(fq), t->height), y1 = wrap(y0 + 1, t->height);
    auto at = [t](int x, int y) { return t->alpha[static_cast<std::size_t>(y) * t->width + x] * (1.0f / 255); };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
    return top + (bottom - top) * wy;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Source alpha over the pixel: what glBlendFunc(SRC_ALPHA, ONE_MINUS_SRC_ALPHA) does.
void blend(uint32_t& px, const PixelFormat& f, const Rgba& s, float texAlpha) {
    const float a = s.a * texAlpha;
    if (!(a > 0)) return;
    if (a >= 1) {
        px = packPixel(f, Color{toByte(s.r * 255), toByte(s.g * 255), toByte(s.b * 255), 255});
        return;
    }
    const Color d = unpackPixel(f, px);
    const float k = 1 - a;
    px = packPixel(f, Color{toByte(s.r * 255 * a + d.r * k), toByte(s.g * 255 * a + d.g * k),
                            toByte(s.b * 255 * a + d.b * k), 255});
}

uint32_t* row(Canvas& c, int y) { return c.pixels + static_cast<std::size_t>(y) * c.stride; }

void drawTriangle(Canvas& cv, const PixelBox& clip, Vert v0, Vert v1, Vert v2, const AlphaTexture* tex) {
    int64_t area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
    if (area == 0) return;
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    // Edge k is the one opposite vertex k; its function is k's weight times the area.
    const Vert* from[3] = {&v1, &v2, &v0};
    const Vert* to[3] = {&v2, &v0, &v1};
    int64_t dx[3], dy[3], bias[3];
    for (int k = 0; k < 3; ++k) {
        dx[k] = to[k]->x - from[k]->x;
        dy[k] = to[k]->y - from[k]->y;
        const bool topLeft = dy[k] < 0 || (dy[k] == 0 && dx[k] > 0);
        bias[k] = topLeft ? 0 : 1;
    }
    const int64_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const int64_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    const int yBegin = static_cast<int>(std::max<int64_t>(clip.y0, firstCentreFrom(minY)));
    const int yEnd = static_cast<int>(std::min<int64_t>(clip.y1, firstCentreFrom(maxY) + 1));
    const int64_t xFirst = std::max<int64_t>(clip.x0, firstCentreFrom(minX));
    const int64_t xLast = std::min<int64_t>(clip.x1 - 1, firstCentreFrom(maxX));
    if (yBegin >= yEnd || xFirst > xLast) return;

    const bool flat = v0.c == v1.c && v1.c == v2.c && v0.u == v1.u && v1.u == v2.u && v0.v == v1.v && v1.v == v2.v;
    const float flatAlpha = flat ? sample(tex, v0.u, v0.v) : 1.0f;
    const double inv = 1.0 / static_cast<double>(area);

    for (int y = yBegin; y < yEnd; ++y) {
        const int64_t cy = int64_t(y) * SUB + SUB / 2;
        // E_k(x) = base[k] + step[k] * x over the row's pixel columns x.
        int64_t base[3], step[3];
        int64_t lo = xFirst, hi = xLast;
        for (int k = 0; k < 3; ++k) {
            base[k] = dx[k] * (cy - from[k]->y) - dy[k] * (SUB / 2 - from[k]->x);
            step[k] = -dy[k] * SUB;
            if (step[k] == 0) {
                if (base[k] < bias[k]) lo = hi + 1;
            } else if (step[k] > 0) {
                lo = std::max(lo, ceilDiv(bias[k] - base[k], step[k]));
            } else {
                hi = std::min(hi, floorDiv(base[k] - bias[k], -step[k]));
            }
        }
        uint32_t* r = row(cv, y);
        for (int64_t x = lo; x <= hi; ++x) {
            if (flat) {
                blend(r[x], cv.format, v0.c, flatAlpha);
                continue;
            }
            const float w0 = static_cast<float>((base[0] + step[0] * x) * inv);
            const float w1 = static_cast<float>((base[1] + step[1] * x) * inv);
            const float w2 = 1 - w0 - w1;
            const Rgba c{v0.c.r * w0 + v1.c.r * w1 + v2.c.r * w2, v0.c.g * w0 + v1.c.g * w1 + v2.c.g * w2,
                         v0.c.b * w0 + v1.c.b * w1 + v2.c.b * w2, v0.c.a * w0 + v1.c.a * w1 + v2.c.a * w2};
            blend(r[x], cv.format, c,
                  sample(tex, v0.u * w0 + v1.u * w1 + v2.u * w2, v0.v * w0 + v1.v * w1 + v2.v * w2));
        }
    }
}

// Dear ImGui's rectangles (PrimRect, PrimRectUV: corners a b c d clockwise
// from the top left, indices a b c a c d): one colour, texture coordinates
// that follow the axes. Drawn without edge functions; covers the same pixels
// as its two triangles.
bool drawAxisQuad(Canvas& cv, const PixelBox& clip, const Vert& a, const Vert& b, const Vert& c, const Vert& d,
                  const AlphaTexture* tex) {
    if (!(a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x)) return false;
    if (!(a.c == b.c && b.c == c.c && c.c == d.c)) return false;
    if (!(a.u == d.u && b.u == c.u && a.v == b.v && c.v == d.v)) return false;
    if (a.x == b.x || a.y == d.y) return true;  // no area: nothing to draw
    const int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const int64_t y0 = std::min(a.y, d.y), y1 = std::max(a.y, d.y);
    const int xb = static_cast<int>(std::max<int64_t>(clip.x0, firstCentreFrom(x0)));
    const int xe = static_cast<int>(std::min<int64_t>(clip.x1, firstCentreFrom(x1)));
    const int yb = static_cast<int>(std::max<int64_t>(clip.y0, firstCentreFrom(y0)));
    const int ye = static_cast<int>(std::min<int64_t>(clip.y1, firstCentreFrom(y1)));
    if (xb >= xe || yb >= ye) return true;
    const bool plain = a.u == b.u && a.v == d.v;
    const float plainAlpha = plain ? sample(tex, a.u, a.v) : 1.0f;
    if (plain && a.c.a * plainAlpha >= 1) {
        const uint32_t p =
            packPixel(cv.format, Color{toByte(a.c.r * 255), toByte(a.c.g * 255), toByte(a.c.b * 255), 255});
        for (int y = yb; y < ye; ++y) std::fill(row(cv, y) + xb, row(cv, y) + xe, p);
        return true;
    }
    const double du = double(b.u - a.u) / double(b.x - a.x), dv = double(d.v - a.v) / double(d.y - a.y);
    for (int y = yb; y < ye; ++y) {
        uint32_t* r = row(cv, y);
        const float v = static_cast<float>(a.v + dv * double(int64_t(y) * SUB + SUB / 2 - a.y));
        for (int x = xb; x < xe; ++x) {
            const float alpha =
                plain ? plainAlpha
                      : sample(tex, static_cast<float>(a.u + du * double(int64_t(x) * SUB + SUB / 2 - a.x)), v);
            blend(r[x], cv.format, a.c, alpha);
        }
    }
    return true;
}

// The GL renderer's scissor box, with its truncations, in y-down rows.
PixelBox scissorOf(const ImDrawData& data, const ImDrawCmd& cmd, ImVec2 scale, const Canvas& cv) {
    const ImVec2 off = data.DisplayPos;
    const int fbHeight = static_cast<int>(data.DisplaySize.y * scale.y);
    // Held within reach of an int, where GL would clamp to its own limits.
    auto near = [](float v) { return std::clamp(v, -FAR, FAR); };
    const ImVec2 mn(near((cmd.ClipRect.x - off.x) * scale.x), near((cmd.ClipRect.y - off.y) * scale.y));
    const ImVec2 mx(near((cmd.ClipRect.z - off.x) * scale.x), near((cmd.ClipRect.w - off.y) * scale.y));
    if (!(mx.x > mn.x) || !(mx.y > mn.y)) return {0, 0, 0, 0};
    const int x = static_cast<int>(mn.x), w = static_cast<int>(mx.x - mn.x);
    const int yUp = static_cast<int>(fbHeight - mx.y), h = static_cast<int>(mx.y - mn.y);
    PixelBox b{x, fbHeight - yUp - h, x + w, fbHeight - yUp};
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, cv.width);
    b.y1 = std::min(b.y1, cv.height);
    return b;
}

}  // namespace

uint32_t packPixel(const PixelFormat& f, Color c) {
    return (uint32_t(c.r) << f.redShift) | (uint32_t(c.g) << f.greenShift) | (uint32_t(c.b) << f.blueShift) | f.opaque;
}

Color unpackPixel(const PixelFormat& f, uint32_t p) {
    return Color{uint8_t(p >> f.redShift), uint8_t(p >> f.greenShift), uint8_t(p >> f.blueShift), 255};
}

void clearCanvas(Canvas& c, Color colour) {
    const uint32_t p = packPixel(c.format, Color{colour.r, colour.g, colour.b, 255});
    for (int y = 0; y < c.height; ++y) std::fill(row(c, y), row(c, y) + c.width, p);
}

void rasterise(const ImDrawData& data, Canvas& cv) {
    if (!cv.pixels || cv.width <= 0 || cv.height <= 0) return;
    ImVec2 scale = data.FramebufferScale;
    if (!(scale.x > 0) || !(scale.y > 0)) scale = ImVec2(1, 1);
    std::vector<Vert> verts;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        verts.resize(static_cast<std::size_t>(list.VtxBuffer.Size));
        for (int i = 0; i < list.VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list.VtxBuffer[i];
            verts[i] = Vert{fixed((v.pos.x - data.DisplayPos.x) * scale.x),
                            fixed((v.pos.y - data.DisplayPos.y) * scale.y), v.uv.x, v.uv.y, rgbaOf(v.col)};
        }
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) continue;  // the toolkit sets none
            const PixelBox clip = scissorOf(data, cmd, scale, cv);
            if (clip.empty()) continue;
            const auto* tex = static_cast<const AlphaTexture*>(cmd.TextureId);
            const auto indices = static_cast<unsigned>(list.IdxBuffer.Size);
            if (cmd.IdxOffset >= indices) continue;
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const unsigned count = std::min(cmd.ElemCount, indices - cmd.IdxOffset);
            auto vert = [&](unsigned i) -> const Vert* {
                const std::size_t at = std::size_t(cmd.VtxOffset) + idx[i];
                return at < verts.size() ? &verts[at] : nullptr;
            };
            for (unsigned i = 0; i + 3 <= count;) {
                const Vert *a = vert(i), *b = vert(i + 1), *c = vert(i + 2);
                if (i + 6 <= count && idx[i + 3] == idx[i] && idx[i + 4] == idx[i + 2] && a && b && c) {
                    const Vert* d = vert(i + 5);
                    if (d && drawAxisQuad(cv, clip, *a, *b, *c, *d, tex)) {
                        i += 6;
                        continue;
                    }
                }
                if (a && b && c) drawTriangle(cv, clip, *a, *b, *c, tex);
                i += 3;
            }
        }
    }
}

}  // namespace tarnlink::tk
