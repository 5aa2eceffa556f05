// The software rasteriser on hand-made draw data, with no display: clip
// rectangles, blending, the fill rule on shared edges, texture sampling at
// texel centres and borders, degenerate and far-away triangles, and the
// rectangle fast path against the general triangle path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/raster.h"

namespace tk = tarnlink::tk;

namespace {

const ImVec4 NO_CLIP{-1e6f, -1e6f, 1e6f, 1e6f};

// One draw list with one command per call of cmd(); a canvas of W x H.
struct Scene {
    int w, h;
    ImDrawList list{nullptr};
    std::vector<uint32_t> pixels;
    tk::Canvas canvas;

    Scene(int width, int height, tk::Color ground = {0, 0, 0, 255})
        : w(width), h(height), pixels(std::size_t(width) * height) {
        canvas = tk::Canvas{pixels.data(), w, h, std::size_t(w), tk::PixelFormat{}};
        tk::clearCanvas(canvas, ground);
    }

    // A command over the indices added since the last one.
    void cmd(ImVec4 clip = NO_CLIP, const tk::AlphaTexture* tex = nullptr) {
        ImDrawCmd c;
        c.ClipRect = clip;
        c.TextureId = const_cast<tk::AlphaTexture*>(tex);
        c.IdxOffset = list.CmdBuffer.empty() ? 0 : list.CmdBuffer.back().IdxOffset + list.CmdBuffer.back().ElemCount;
        c.ElemCount = static_cast<unsigned>(list.IdxBuffer.Size) - c.IdxOffset;
        list.CmdBuffer.push_back(c);
    }
    ImDrawIdx vert(float x, float y, ImU32 col, float u = 0, float v = 0) {
        list.VtxBuffer.push_back(ImDrawVert{ImVec2(x, y), ImVec2(u, v), col});
        return static_cast<ImDrawIdx>(list.VtxBuffer.Size - 1);
    }
    void tri(ImDrawIdx a, ImDrawIdx b, ImDrawIdx c) {
        list.IdxBuffer.push_back(a);
        list.IdxBuffer.push_back(b);
        list.IdxBuffer.push_back(c);
    }
    // As Dear ImGui's PrimRectUV lays a rectangle out (the fast path), or,
    // with `split`, as two triangles in another order (the general path).
    void rect(float x0, float y0, float x1, float y1, ImU32 col, ImVec2 uv0 = {0, 0}, ImVec2 uv1 = {0, 0},
              bool split = false) {
        const ImDrawIdx a = vert(x0, y0, col, uv0.x, uv0.y), b = vert(x1, y0, col, uv1.x, uv0.y);
        const ImDrawIdx c = vert(x1, y1, col, uv1.x, uv1.y), d = vert(x0, y1, col, uv0.x, uv1.y);
        if (split) {
            tri(b, c, a);
            tri(d, a, c);
        } else {
            tri(a, b, c);
            tri(a, c, d);
        }
    }

    void draw() {
        ImDrawList* lists[] = {&list};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(float(w), float(h));
        data.FramebufferScale = ImVec2(1, 1);
        tk::rasterise(data, canvas);
    }
    tk::Color at(int x, int y) const { return tk::unpackPixel(canvas.format, pixels[std::size_t(y) * w + x]); }
};

std::string hex(tk::Color c) {
    char s[8];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
    return s;
}

constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 HALF_WHITE = IM_COL32(255, 255, 255, 128);

TEST(Raster, ClipRectangleFollowsTheGlScissor) {
    struct Case {
        const char* what;
        ImVec4 clip;
        int x0, y0, x1, y1;  // the pixels drawn
    };
    const Case cases[] = {
        {"whole pixels", {2, 3, 6, 7}, 2, 3, 6, 7},
        // x: (int)1.5 = 1, width (int)3.2 = 3; y counted from the bottom of 8
        // rows: (int)(8 - 4.2) = 3, height (int)2.7 = 2, so rows 3 and 4.
        {"fractions truncated as glScissor is given them", {1.5f, 1.5f, 4.7f, 4.2f}, 1, 3, 4, 5},
        {"beyond the canvas", {-5, -5, 20, 3}, 0, 0, 8, 3},
        {"empty", {4, 4, 4, 6}, 0, 0, 0, 0},
        {"inverted", {6, 6, 2, 2}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Scene s(8, 8);
        s.rect(-2, -2, 10, 10, WHITE);
        s.cmd(c.clip);
        s.draw();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(hex(s.at(x, y)), inside ? "FFFFFF" : "000000") << c.what << " at " << x << "," << y;
            }
    }
}

TEST(Raster, TranslucentQuadsBlendInOrder) {
    // Source alpha over the image: black, then red at 128/255, then blue at 128/255.
    Scene s(6, 1);
    s.rect(0, 0, 4, 1, IM_COL32(255, 0, 0, 128));
    s.rect(2, 0, 6, 1, IM_COL32(0, 0, 255, 128));
    s.cmd();
    s.draw();
    EXPECT_EQ(hex(s.at(1, 0)), "800000");  // 255 * 128/255
    EXPECT_EQ(hex(s.at(3, 0)), "400080");  // 128 * 127/255 = 63.7, then blue 128
    EXPECT_EQ(hex(s.at(5, 0)), "000080");
}

TEST(Raster, TrianglesOnSharedEdgesBlendNoPixelTwice) {
    // Half-transparent white over black: 0x80 where drawn once, more where
    // drawn twice. Edges run through pixel centres, the case a fill rule decides.
    struct Case {
        const char* what;
        std::vector<ImVec2> fan;  // the hub, then the rim
        bool closed;              // the last rim point joins the first
        int inside;               // pixels whose centre the shape holds
    };
    const Case cases[] = {
        {"a square fanned from its centre, diagonals through centres",
         {{4.5f, 4.5f}, {0.5f, 0.5f}, {8.5f, 0.5f}, {8.5f, 8.5f}, {0.5f, 8.5f}},
         true,
         64},
        {"a square fanned from a corner",
         {{0.5f, 0.5f}, {8.5f, 0.5f}, {8.5f, 4.5f}, {8.5f, 8.5f}, {4.5f, 8.5f}, {0.5f, 8.5f}},
         false,
         64},
        // 24 centres strictly inside, 16 on the rim of which the two left edges keep 8.
        {"a diamond: slanted edges through centres", {{5, 5}, {5, 1}, {9, 5}, {5, 9}, {1, 5}}, true, 32},
        {"a fan of thin slivers",
         {{5.5f, 5.5f}, {0.5f, 0.5f}, {3.25f, 0.5f}, {6, 0.5f}, {10.5f, 0.5f}, {10.5f, 10.5f}, {0.5f, 10.5f}},
         true,
         100},
    };
    for (const Case& c : cases) {
        Scene s(12, 12);
        const ImDrawIdx hub = s.vert(c.fan[0].x, c.fan[0].y, HALF_WHITE);
        std::vector<ImDrawIdx> rim;
        for (std::size_t i = 1; i < c.fan.size(); ++i) rim.push_back(s.vert(c.fan[i].x, c.fan[i].y, HALF_WHITE));
        const std::size_t n = c.closed ? rim.size() : rim.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            // Alternate windings: the rule must not depend on them.
            const ImDrawIdx a = rim[i], b = rim[(i + 1) % rim.size()];
            if (i % 2) s.tri(hub, a, b);
            else s.tri(b, a, hub);
        }
        s.cmd();
        s.draw();
        int once = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const std::string p = hex(s.at(x, y));
                EXPECT_TRUE(p == "000000" || p == "808080") << c.what << ": " << p << " at " << x << "," << y;
                once += p == "808080";
            }
        EXPECT_EQ(once, c.inside) << c.what;
    }
}

TEST(Raster, TextureSampledBilinearlyAtCentresAndBorders) {
    // Four texels in a row, repeating at the borders as GL_REPEAT does.
    const unsigned char texels[] = {0, 255, 0, 102};
    const tk::AlphaTexture tex{texels, 4, 1};
    struct Case {
        const char* what;
        float u;
        uint8_t alpha;  // white over black shows the sampled alpha
    };
    const Case cases[] = {
        {"centre of texel 1", 1.5f / 4, 255},
        {"centre of texel 0", 0.5f / 4, 0},
        {"centre of texel 3", 3.5f / 4, 102},
        {"border of texels 0 and 1", 1.0f / 4, 128},
        {"a quarter from texel 1 towards 2", 1.75f / 4, 191},
        {"left border wraps to texel 3", 0.0f, 51},
        {"right border wraps to texel 0", 1.0f, 51},
        {"beyond the texture, repeated", 1 + 1.5f / 4, 255},
    };
    for (const Case& c : cases)
        for (const bool split : {false, true}) {
            Scene s(2, 2);
            s.rect(0, 0, 2, 2, WHITE, {c.u, 0.5f}, {c.u, 0.5f}, split);
            s.cmd(NO_CLIP, &tex);
            s.draw();
            const tk::Color got = s.at(1, 1);
            EXPECT_NEAR(got.r, c.alpha, 1) << c.what << (split ? " (triangles)" : " (rectangle)");
        }
}

TEST(Raster, DegenerateAndFarAwayTriangles) {
    struct Case {
        const char* what;
        ImVec2 a, b, c;
    };
    // Every pixel centre inside the triangle, tested apart from its edges.
    auto inside = [](ImVec2 a, ImVec2 b, ImVec2 c, float x, float y) {
        auto side = [&](ImVec2 p, ImVec2 q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
        const float d0 = side(a, b), d1 = side(b, c), d2 = side(c, a);
        return (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
    };
    const Case cases[] = {
        {"zero area: collinear", {1, 1}, {4, 4}, {7, 7}},
        {"zero area: one point", {3, 3}, {3, 3}, {3, 3}},
        {"vertices outside the buffer", {-1000.2f, -1000.1f}, {1000.3f, 3.7f}, {3.9f, 1000.1f}},
        {"a vertex far beyond any window", {-3e9f, 2.1f}, {6.9f, 2.1f}, {6.9f, 7.1f}},
        {"entirely outside", {-20, -20}, {-10, -20}, {-10, -10}},
    };
    for (const Case& c : cases) {
        Scene s(8, 8);
        s.tri(s.vert(c.a.x, c.a.y, WHITE), s.vert(c.b.x, c.b.y, WHITE), s.vert(c.c.x, c.c.y, WHITE));
        s.cmd();
        s.draw();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(hex(s.at(x, y)), inside(c.a, c.b, c.c, x + 0.5f, y + 0.5f) ? "FFFFFF" : "000000")
                    << c.what << " at " << x << "," << y;
    }
}

TEST(Raster, RectangleFastPathMatchesItsTriangles) {
    // The same rectangles drawn as Dear ImGui lays them out and as plain
    // triangles: fractional corners, translucency, a textured glyph-like quad.
    std::vector<unsigned char> texels(16 * 16);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>((i * 37) % 256);
    const tk::AlphaTexture tex{texels.data(), 16, 16};
    auto paint = [&](bool split) {
        Scene s(24, 24, {0x42, 0x42, 0x42, 255});
        s.rect(1.25f, 2.5f, 13.5f, 9.75f, IM_COL32(200, 100, 50, 255), {0.1f, 0.1f}, {0.1f, 0.1f}, split);
        s.rect(6.5f, 0.5f, 20.5f, 20.5f, IM_COL32(10, 220, 90, 77), {0.1f, 0.1f}, {0.1f, 0.1f}, split);
        s.rect(3, 11, 19, 23, IM_COL32(255, 255, 255, 230), {0.0f, 0.25f}, {0.75f, 1.0f}, split);
        s.rect(22, 22, 17, 15, IM_COL32(0, 0, 255, 255), {0.1f, 0.1f}, {0.1f, 0.1f}, split);  // drawn right to left
        s.cmd(ImVec4(0, 0, 23, 23), &tex);
        s.draw();
        return s.pixels;
    };
    const std::vector<uint32_t> fast = paint(false), triangles = paint(true);
    int differ = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const tk::Color a = tk::unpackPixel({}, fast[i]), b = tk::unpackPixel({}, triangles[i]);
        if (std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1) ++differ;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_NE(fast[5 * 24 + 5], fast[0]);  // something was drawn
}

TEST(Raster, PixelFormatsPlaceEachChannel) {
    const tk::Color c{0x12, 0x34, 0x56, 255};
    const tk::PixelFormat rgb{16, 8, 0, 0}, bgr{0, 8, 16, 0}, argb{16, 8, 0, 0xFF000000u};
    EXPECT_EQ(tk::packPixel(rgb, c), 0x00123456u);
    EXPECT_EQ(tk::packPixel(bgr, c), 0x00563412u);
    EXPECT_EQ(tk::packPixel(argb, c), 0xFF123456u);
    for (const tk::PixelFormat& f : {rgb, bgr, argb}) EXPECT_EQ(hex(tk::unpackPixel(f, tk::packPixel(f, c))), "123456");
}

}  // namespace
