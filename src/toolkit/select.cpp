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

void Select::setOtherOptions(std::vector<SelectOption> o) { others_ = std::move(o); }

void Select::setFreeEntry(std::string label, std::string prompt) {
    freeLabel_ = std::move(label);
    freePrompt_ = std::move(prompt);
}

void Select::setPlaceholder(std::string p, Look look) {
    placeholder_ = std::move(p);
    placeholderSet_ = true;
    look_ = look;
}

std::string Select::placeholder() const { return placeholderSet_ ? placeholder_ : DEFAULT_PLACEHOLDER; }

std::string Select::shownText() const { return selected_.empty() ? placeholder() : selected_; }

std::string Select::faceText() const { return shortenMiddle(shownText()); }

std::string Select::tooltip() const {
    // Only a face that lost its middle needs the whole text beside it.
    const std::string shown = shownText();
    return shortenMiddle(shown) == shown ? "" : shown;
}

bool Select::pick(const std::string& option) {
    const bool other =
        std::any_of(others_.begin(), others_.end(), [&](const SelectOption& o) { return o.value == option; });
    if (!other && std::find(options_.begin(), options_.end(), option) == options_.end()) return false;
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
    // Room for any face of digits, about as wide as a path's letters: a face
    // that comes later (a pick, a connect) fits without moving its neighbours.
    float widest = textWidth(std::string(FACE_CHARS, '0'));
    widest = std::max(widest, textWidth(shortenMiddle(placeholder())));
    for (const auto& o : options_) widest = std::max(widest, textWidth(shortenMiddle(o)));
    for (const auto& o : others_) widest = std::max(widest, textWidth(shortenMiddle(o.value)));
    // The picked option may be gone from newer options; it is still shown.
    if (!selected_.empty()) widest = std::max(widest, textWidth(shortenMiddle(selected_)));
    const float inner = px(INNER_PADDING);
    return {inner + widest + px(PADDING) + px(ICON_SIZE) + inner, std::max(lineHeight(), px(ICON_SIZE)) + 2 * inner};
}

Widget* Select::hit(Vec2 p) { return contains(p) ? this : nullptr; }

void Select::activate(Window& w, Vec2) { w.openSelect(*this); }

void Select::draw(Frame& f) const {
    drawBody(f, pos_, size_, f.hovered == this || f.held == this ? f.pal->hover : f.pal->button);
    const float inner = px(INNER_PADDING);
    const float midY = pos_.y + size_.y / 2;
    drawText(f, {pos_.x + inner, midY - lineHeight() / 2}, faceDim() ? f.pal->placeholder : f.pal->text, faceText());
    const float side = px(ICON_SIZE);
    drawDropDownArrow(f.dl, {pos_.x + size_.x - inner - side, midY - side / 2}, side, toImU32(f.pal->text));
}

}  // namespace tarnlink::tk
