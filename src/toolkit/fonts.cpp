#include "toolkit/fonts.h"

#include <cfloat>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include <imgui_freetype.h>

#include "toolkit/toolkit.h"

extern "C" const unsigned char tlFontSans[];
extern "C" const std::size_t tlFontSans_size;
extern "C" const unsigned char tlFontMono[];
extern "C" const std::size_t tlFontMono_size;

namespace tarnlink::tk {

namespace {

// Latin-1 and Latin Extended-A, Greek and Cyrillic (port paths and device
// names in the users' own languages), dashes, quotes and ellipsis, the euro
// sign, arrows, box drawing (for the grid) and U+FFFD for what cannot be
// decoded. Every range costs start-up time: the atlas is built before the
// first frame.
const ImWchar GLYPH_RANGES[] = {
    0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2010, 0x2027, 0x20AC,
    0x20AC, 0x2190, 0x2193, 0x2500, 0x257F, 0xFFFD, 0xFFFD, 0,
};

ImFont* addFont(ImFontAtlas& atlas, const unsigned char* data, std::size_t size, float pixels) {
    ImFontConfig cfg;
    // The bytes are static, compiled into the program.
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = cfg.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels, &cfg,
                                      GLYPH_RANGES);
}

std::unique_ptr<Fonts> build(float s) {
    auto f = std::make_unique<Fonts>();
    f->size = TEXT_SIZE * s;
    f->atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    f->atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
    f->sans = addFont(f->atlas, tlFontSans, tlFontSans_size, f->size);
    f->mono = addFont(f->atlas, tlFontMono, tlFontMono_size, f->size);
    f->atlas.Build();
    return f;
}

}  // namespace

Fonts& fonts() {
    static std::mutex m;
    static std::map<float, std::unique_ptr<Fonts>> built;
    std::lock_guard lock(m);
    auto& slot = built[scale()];
    if (!slot) slot = build(scale());
    return *slot;
}

float textWidth(const std::string& utf8) {
    const Fonts& f = fonts();
    return f.sans->CalcTextSizeA(f.size, FLT_MAX, 0, utf8.data(), utf8.data() + utf8.size()).x;
}

}  // namespace tarnlink::tk
