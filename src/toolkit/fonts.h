// The two compiled-in fonts, rasterised with FreeType at TEXT_SIZE units.
#pragma once

#include <imgui.h>

namespace tarnlink::tk {

struct Fonts {
    ImFontAtlas atlas;
    ImFont* sans = nullptr;  // DejaVu Sans: controls
    ImFont* mono = nullptr;  // DejaVu Sans Mono: text grids
    float size = 0;          // pixel size of both
};

// The fonts for the current scale, built on first use. The atlas is built on
// the CPU, so sizes can be measured with no display; a running App uploads it.
// Lives until the process ends.
Fonts& fonts();

}  // namespace tarnlink::tk
