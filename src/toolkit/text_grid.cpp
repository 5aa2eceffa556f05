// The monospaced text grid.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include "base/utf8.h"
#include "toolkit/frame.h"

namespace tarnlink::tk {

TextGrid::TextGrid(std::string text) : text_(std::move(text)) {}

void TextGrid::setText(std::string t) { text_ = std::move(t); }

// Empty text still counts as one row, and "a\n" as two, so minSize() is at least one cell high.
int TextGrid::rows() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '\n')); }

int TextGrid::columns() const {
    std::size_t widest = 0;
    std::string_view rest = text_;
    for (;;) {
        const auto nl = rest.find('\n');
        // Without a further newline nl is npos and substr takes the whole tail, so the last row is
        // measured before the loop ends: "ab\nabcd" gives 2, then 4.
        widest = std::max(widest, codePointCount(rest.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return static_cast<int>(widest);
}

Vec2 TextGrid::cellSize() const {
    const Fonts& f = fonts();
    const ImVec2 m = f.mono->CalcTextSizeA(f.size, FLT_MAX, 0, "M");
    return {m.x, m.y};
}

Vec2 TextGrid::minSize() const {
    const Vec2 c = cellSize();
    return {c.x * static_cast<float>(columns()), c.y * static_cast<float>(rows())};
}

void TextGrid::draw(Frame& f) const {
    // No background: the window shows through.
    const Vec2 cell = cellSize();
    const ImU32 col = toImU32(dim_ ? f.pal->placeholder : f.pal->text);
    int row = 0, column = 0;
    // No increment here: nextCodePoint moves i past the bytes it decodes.
    for (std::size_t i = 0; i < text_.size();) {
        const char32_t cp = nextCodePoint(text_, i);
        if (cp == '\n') {
            ++row;
            column = 0;
            continue;
        }
        // Control characters keep their cell but draw nothing.
        if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
            const ImWchar c = cp > 0xFFFF ? ImWchar(REPLACEMENT_CHAR) : ImWchar(cp);
            // Rounding the finished position, not the cell width, keeps the error from adding up:
            // at 8.4 pixels a cell, column 10 starts 84 pixels in, not 80.
            const ImVec2 at(std::round(pos_.x + column * cell.x), std::round(pos_.y + row * cell.y));
            f.fonts->mono->RenderChar(f.dl, f.fonts->size, at, col, c);
        }
        // A tab also advances just one cell, in step with columns(), which counts code points.
        ++column;
    }
}

}  // namespace tarnlink::tk
