// A widget drawn alone into an image (the chart's export): a Dear ImGui
// context of its own over the fonts of the scale asked for, and the software
// rasteriser, so no window or display is involved and the window's own
// context and frame are left as they were.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "toolkit/chart.h"
#include "toolkit/frame.h"
#include "toolkit/raster.h"

namespace tarnlink::tk {

namespace {

// The caption's line: the text with a gap above and below, on whole pixels.
int captionLine() { return static_cast<int>(std::ceil(lineHeight() + 2 * px(PADDING))); }

// The caption as wide as the image allows: its middle gives way.
std::string fitted(const std::string& caption, float width) {
    std::string s = caption;
    for (std::size_t n = caption.size(); n > 3 && textWidth(s) > width; n = n * 9 / 10) s = shortenMiddle(caption, n);
    return s;
}

}  // namespace

int captionHeight(float cs) {
    const float oldScale = contentScale();
    setContentScale(cs);
    const int h = captionLine();
    setContentScale(oldScale);
    return h;
}

Rgba renderImage(Widget& w, Vec2 size, float cs, Theme theme, const std::string& caption) {
    const float oldScale = contentScale();
    setContentScale(cs);
    const int width = std::max(1, static_cast<int>(std::lround(size.x)));
    const int top = caption.empty() ? 0 : captionLine();
    const int height = std::max(1, static_cast<int>(std::lround(size.y))) + top;
    Fonts& fs = fonts();

    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* ctx = ImGui::CreateContext(&fs.atlas);
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.FontDefault = fs.sans;
    // The atlas as the rasteriser reads it; an OpenGL window's texture id
    // comes back afterwards.
    AlphaTexture atlas;
    unsigned char* alpha = nullptr;
    fs.atlas.GetTexDataAsAlpha8(&alpha, &atlas.width, &atlas.height);
    atlas.alpha = alpha;
    const ImTextureID windowTexture = fs.atlas.TexID;
    fs.atlas.SetTexID(&atlas);

    ImGui::NewFrame();
    const Vec2 oldPos = w.position(), oldSize = w.size();
    w.place({0, static_cast<float>(top)}, {static_cast<float>(width), static_cast<float>(height - top)});
    Frame f;
    f.dl = ImGui::GetBackgroundDrawList();
    f.pal = &palette(theme);
    f.fonts = &fs;
    if (top > 0) {
        const float pad = px(PADDING);
        drawText(f, {std::round(pad), std::round(pad)}, f.pal->text,
                 fitted(caption, static_cast<float>(width) - 2 * pad));
    }
    w.draw(f);
    ImGui::Render();

    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Canvas canvas{pixels.data(), width, height, static_cast<std::size_t>(width), PixelFormat{}};
    clearCanvas(canvas, palette(theme).background);
    rasterise(*ImGui::GetDrawData(), canvas);

    w.place(oldPos, oldSize);
    fs.atlas.SetTexID(windowTexture);
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
    setContentScale(oldScale);

    Rgba out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(pixels.size() * 4);
    for (uint32_t p : pixels) {
        const Color c = unpackPixel(canvas.format, p);
        out.pixels.insert(out.pixels.end(), {c.r, c.g, c.b, 255});
    }
    return out;
}

}  // namespace tarnlink::tk
