// Tooltips: a control says what it does once the pointer has rested on it.
// A timer brings the one frame that shows it; while the pointer rests nothing
// else wakes the loop.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {
// Below the pointer, clear of a cursor of common size.
constexpr float BELOW_POINTER = 20;
// The least room between a tooltip and the window's edges.
constexpr float TOOLTIP_MARGIN = 4;

// `text` in lines no wider than `width`: a long path breaks after a '/',
// '-', '_' or blank near the end of the room, else between any two characters.
std::vector<std::string> brokenToFit(const std::string& text, float width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t lastBreak = std::string::npos;  // in `line`, just after a break character
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = nextCodePoint(text, i);
        const std::string ch = text.substr(start, i - start);
        if (!line.empty() && textWidth(line + ch) > width) {
            if (lastBreak != std::string::npos && lastBreak > line.size() / 2) {
                lines.push_back(line.substr(0, lastBreak));
                line.erase(0, lastBreak);
            } else {
                lines.push_back(line);
                line.clear();
            }
            lastBreak = std::string::npos;
        }
        line += ch;
        if (c == '/' || c == '-' || c == '_' || c == ' ') lastBreak = line.size();
    }
    lines.push_back(line);
    return lines;
}
}  // namespace

std::vector<std::string> Window::tooltipLines() const {
    const std::string t = tooltipText();
    if (t.empty()) return {};
    return brokenToFit(t, std::max(px(ICON_SIZE), size().x - 2 * px(TOOLTIP_MARGIN) - 2 * px(PADDING)));
}

void Window::hideTooltip() {
    if (tip_.timer) app_.cancelTimer(tip_.timer);
    tip_ = Tooltip{};
}

void Window::trackTooltip(Widget* under, bool pressed) {
    if (under != tip_.widget) {
        hideTooltip();
        tip_.widget = under;
        if (under && !under->tooltip().empty())
            tip_.timer = app_.postAfter(TOOLTIP_DELAY, [this, under] {
                // Stale when the pointer has moved on since (a cancel that came too late).
                if (tip_.widget != under || tip_.pressed) return;
                tip_.timer = 0;
                tip_.shown = true;
                tip_.at = lastPointer_;
            });
    }
    if (pressed && tip_.widget) {
        // A click is about the control, not its description.
        if (tip_.timer) app_.cancelTimer(tip_.timer);
        tip_.timer = 0;
        tip_.shown = false;
        tip_.pressed = true;
    }
}

std::string Window::tooltipText() const { return tip_.shown && tip_.widget ? tip_.widget->tooltip() : ""; }

Vec2 Window::tooltipSize() const {
    const std::vector<std::string> lines = tooltipLines();
    if (lines.empty()) return {};
    float widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, textWidth(l));
    return {std::ceil(widest + 2 * px(PADDING)),
            std::ceil(lineHeight() * static_cast<float>(lines.size()) + 2 * px(PADDING / 2))};
}

Vec2 Window::tooltipPosition() const {
    const Vec2 s = tooltipSize(), w = size();
    if (s.x == 0) return {};
    // Kept clear of the window's edges, where it would read as cut off.
    const float m = px(TOOLTIP_MARGIN);
    float y = tip_.at.y + px(BELOW_POINTER);
    if (y + s.y > w.y - m) y = tip_.at.y - px(PADDING) - s.y;  // no room below: above the pointer
    return {std::round(std::max(m, std::min(tip_.at.x, w.x - s.x - m))), std::round(std::max(m, y))};
}

void Window::drawTooltip(Frame& f) const {
    const std::string t = tooltipText();
    if (t.empty()) return;
    const Vec2 p = tooltipPosition(), s = tooltipSize();
    drawShadow(f, p, s);
    f.dl->AddRectFilled(iv(p), ImVec2(p.x + s.x, p.y + s.y), toImU32(f.pal->background), px(2));
    float y = p.y + px(PADDING / 2);
    for (const std::string& line : tooltipLines()) {
        drawText(f, {p.x + px(PADDING), y}, f.pal->text, line);
        y += lineHeight();
    }
}

}  // namespace tarnlink::tk
