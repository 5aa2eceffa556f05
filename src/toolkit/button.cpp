// Text and icon buttons.
#include <algorithm>

#include "toolkit/frame.h"

namespace tarnlink::tk {

Button::Button(std::string text, std::function<void()> onTapped)
    : text_(std::move(text)), onTapped_(std::move(onTapped)) {}

Button::Button(Icon icon, std::function<void()> onTapped) : icon_(icon), onTapped_(std::move(onTapped)) {}

void Button::setIcon(Icon i) { icon_ = i; }
void Button::setText(std::string t) { text_ = std::move(t); }

// A button made without a handler ignores the tap.
void Button::tapped(const TapEvent&) {
    if (onTapped_) onTapped_();
}

void Button::tap(Vec2 windowPos) { tapped(TapEvent{windowPos}); }

// Goes through tap() and tapped(), so an activation runs the same handler as a tap.
void Button::activate(Window&, Vec2 p) { tap(p); }

Widget* Button::hit(Vec2 p) { return contains(p) ? this : nullptr; }

void Button::setTooltip(std::string t) { tooltip_ = std::move(t); }

void Button::setTooltip(Icon icon, std::string t) {
    // Drops an earlier text for this icon, since tooltip() returns the first match and would keep
    // showing the old one.
    std::erase_if(iconTooltips_, [icon](const auto& it) { return it.first == icon; });
    iconTooltips_.emplace_back(icon, std::move(t));
}

std::string Button::tooltip() const {
    // The text set for the current icon wins over the general one, so setIcon() can change the
    // tooltip too.
    for (const auto& [icon, text] : iconTooltips_)
        if (icon == icon_) return text;
    return tooltip_;
}

namespace {
// Width of the icon and text side by side, without the padding.
float contentWidth(Icon icon, const std::string& text) {
    float w = 0;
    if (icon != Icon::None) w += px(ICON_SIZE);
    // The gap counts only between an icon and a text. Icon 20, gap 4 and text 50 give 74, so in a
    // button 100 wide draw() starts at 13.
    if (!text.empty()) w += (icon != Icon::None ? px(PADDING) : 0) + textWidth(text);
    return w;
}
}  // namespace

Vec2 Button::minSize() const {
    const float inner = px(INNER_PADDING);
    // An icon alone still gets at least a text line's height.
    float h = lineHeight();
    if (icon_ != Icon::None) h = std::max(h, px(ICON_SIZE));
    return {contentWidth(icon_, text_) + 2 * inner, h + 2 * inner};
}

void Button::draw(Frame& f) const {
    Color body = f.pal->button;
    // Tested before hover, as a held button is often hovered too; held without the pressed look,
    // it takes the hover colour.
    if (f.held == this && pressedLook()) body = shade(f.pal->button, f.pal->shadow);
    else if (f.hovered == this || f.held == this) body = f.pal->hover;
    drawBody(f, pos_, size_, body);

    // Icon and text centred as one group.
    float x = pos_.x + (size_.x - contentWidth(icon_, text_)) / 2;
    const float midY = pos_.y + size_.y / 2;
    if (icon_ != Icon::None) {
        const float side = px(ICON_SIZE);
        const Color col = icon_ == Icon::RadioBarred ? f.pal->alert : f.pal->text;
        drawIcon(f.dl, icon_, {x, midY - side / 2}, side, toImU32(col));
        // Must advance as contentWidth() counts, or the group sits off centre.
        x += side + px(PADDING);
    }
    if (!text_.empty()) drawText(f, {x, midY - lineHeight() / 2}, f.pal->text, text_);
}

}  // namespace tarnlink::tk
