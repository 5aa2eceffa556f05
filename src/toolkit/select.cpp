// The drop-down select list.
#include <algorithm>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {
constexpr const char* DEFAULT_PLACEHOLDER = "(Select one)";
}

Select::Select(std::vector<std::string> options, std::function<void(const std::string&)> onChanged)
    : options_(std::move(options)), onChanged_(std::move(onChanged)) {}

void Select::setOptions(std::vector<std::string> o) { options_ = std::move(o); }

void Select::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    placeholderSet_ = true;
}

std::string Select::placeholder() const { return placeholderSet_ ? placeholder_ : DEFAULT_PLACEHOLDER; }

std::string Select::shownText() const { return selected_.empty() ? placeholder() : selected_; }

bool Select::pick(const std::string& option) {
    if (std::find(options_.begin(), options_.end(), option) == options_.end()) return false;
    choose(option);
    return true;
}

void Select::choose(const std::string& option) {
    selected_ = option;
    // A copy: the callback may replace the options or the selection.
    const std::string picked = selected_;
    if (onChanged_) onChanged_(picked);
}

Vec2 Select::minSize() const {
    float widest = textWidth(placeholder());
    for (const auto& o : options_) widest = std::max(widest, textWidth(o));
    // The picked option may be gone from newer options; it is still shown.
    if (!selected_.empty()) widest = std::max(widest, textWidth(selected_));
    const float inner = px(INNER_PADDING);
    return {inner + widest + px(PADDING) + px(ICON_SIZE) + inner,
            std::max(lineHeight(), px(ICON_SIZE)) + 2 * inner};
}

Widget* Select::hit(Vec2 p) { return contains(p) ? this : nullptr; }

void Select::activate(Window& w, Vec2) { w.openSelect(*this); }

void Select::draw(Frame& f) const {
    drawBody(f, pos_, size_, f.hovered == this || f.held == this ? f.pal->hover : f.pal->button);
    const float inner = px(INNER_PADDING);
    const float midY = pos_.y + size_.y / 2;
    drawText(f, {pos_.x + inner, midY - lineHeight() / 2}, selected_.empty() ? f.pal->placeholder : f.pal->text,
             shownText());
    const float side = px(ICON_SIZE);
    drawDropDownArrow(f.dl, {pos_.x + size_.x - inner - side, midY - side / 2}, side, toImU32(f.pal->text));
}

}  // namespace tarnlink::tk
