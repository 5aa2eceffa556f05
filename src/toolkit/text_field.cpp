// The one-line text field: a prompt and the text typed after it, over a
// control's place. Enter gives the text to its taker, Esc drops it.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {
// Wide enough for a path of common length even over a narrow control.
constexpr float FIELD_MIN_WIDTH = 240;

// The text with its last code point removed.
void dropLast(std::string& s) {
    if (s.empty()) return;
    std::size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        nextCodePoint(s, i);
    }
    s.erase(last);
}
}  // namespace

void Window::askText(std::string prompt, Vec2 pos, Vec2 size, std::function<void(const std::string&)> accept) {
    closePopup();
    field_ = Field{true, std::move(prompt), "", pos, size, std::move(accept)};
    hideTooltip();
}

void Window::closeField() { field_ = Field{}; }

Vec2 Window::fieldSize() const {
    if (!field_.open) return {};
    const float room = size().x - 2 * px(PADDING);
    return {std::min(room, std::max(field_.size.x, px(FIELD_MIN_WIDTH))), field_.size.y};
}

Vec2 Window::fieldPosition() const {
    if (!field_.open) return {};
    const Vec2 s = fieldSize();
    return {std::max(px(PADDING), std::min(field_.at.x, size().x - px(PADDING) - s.x)), field_.at.y};
}

void Window::typeText(const std::string& utf8) {
    if (!field_.open || !dialogs_.empty()) return;
    // One line: a pasted line break ends nothing and is not part of a path.
    for (char c : utf8)
        if (c != '\n' && c != '\r') field_.text += c;
}

bool Window::fieldKey(Key k) {
    switch (k) {
    case Key::Escape: closeField(); return true;
    case Key::Enter: {
        // A copy: the taker may open another field or replace the content.
        const std::string text = field_.text;
        auto accept = field_.accept;
        closeField();
        if (!text.empty() && accept) accept(text);
        return true;
    }
    case Key::Backspace: dropLast(field_.text); return true;
    case Key::Space:  // typed as a character
    case Key::Tab:
    case Key::Up:
    case Key::Down: return true;  // the field holds the keyboard while open
    }
    return true;
}

void Window::drawField(Frame& f) const {
    if (!field_.open) return;
    const Vec2 p = fieldPosition(), s = fieldSize();
    drawShadow(f, p, s);
    drawBody(f, p, s, f.pal->background);
    const float ring = std::max(1.0f, std::round(px(1)));
    f.dl->AddRect(iv(p), ImVec2(p.x + s.x, p.y + s.y), toImU32(f.pal->text), px(4), 0, ring);
    const float inner = px(INNER_PADDING), y = p.y + (s.y - lineHeight()) / 2;
    const float left = p.x + inner, right = p.x + s.x - inner;
    f.dl->PushClipRect(ImVec2(left, p.y), ImVec2(right, p.y + s.y), true);
    const float promptW = textWidth(field_.prompt) + (field_.prompt.empty() ? 0 : px(PADDING));
    drawText(f, {left, y}, f.pal->placeholder, field_.prompt);
    // A text longer than the room shows its end, where the caret is.
    const float caretW = std::max(1.0f, std::round(px(1.5f)));
    const float textW = textWidth(field_.text);
    const float start = std::min(left + promptW, right - caretW - textW);
    drawText(f, {start, y}, f.pal->text, field_.text);
    const float cx = std::round(start + textW);
    f.dl->AddRectFilled(ImVec2(cx, y), ImVec2(cx + caretW, y + lineHeight()), toImU32(f.pal->text));
    f.dl->PopClipRect();
}

}  // namespace tarnlink::tk
