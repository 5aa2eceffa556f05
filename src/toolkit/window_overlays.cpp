// The window's overlays: the pop-up menu and the modal information dialogs.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// A menu row: the label with INNER_PADDING on the sides and this above and below.
constexpr float MENU_ITEM_PADDING = 6;

float menuItemHeight() { return lineHeight() + 2 * px(MENU_ITEM_PADDING); }

// The rows of a menu of `rows` items in a window `height` high: tightened
// where the menu would not fit with its shadow (the window keeps its size),
// down to a pixel above and below the label.
float menuRowHeight(float height, std::size_t rows) {
    const float room = height - 4 * shadowReach();
    if (rows == 0 || menuItemHeight() * static_cast<float>(rows) <= room) return menuItemHeight();
    return std::max(lineHeight() + 2 * std::max(1.0f, std::round(px(1))), std::floor(room / static_cast<float>(rows)));
}

// A dialog's text wraps at this width, so a long cause keeps the dialog (and
// the window that grows to hold it) within a screen.
constexpr float DIALOG_TEXT_WIDTH = 380;

// The message's lines ('\n' ends one), each broken between words where it
// is wider than `width`; a single word wider than that stays whole.
std::vector<std::string> wrapped(std::string_view s, float width) {
    std::vector<std::string> out;
    for (;;) {
        const auto nl = s.find('\n');
        std::string_view para = s.substr(0, nl);
        std::string line;
        for (;;) {
            const auto sp = para.find(' ');
            const std::string_view word = para.substr(0, sp);
            std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() && textWidth(longer) > width) {
                out.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = std::move(longer);
            }
            if (sp == std::string_view::npos) break;
            para.remove_prefix(sp + 1);
        }
        out.push_back(std::move(line));
        if (nl == std::string_view::npos) return out;
        s.remove_prefix(nl + 1);
    }
}

}  // namespace

// ---------------------------------------------------------------- pop-up menu

void Window::showPopupMenu(std::shared_ptr<Menu> menu, Vec2 windowPos) {
    closePopup();
    if (!menu) return;
    popup_.open = true;
    popup_.items = menu->items();
    popup_.at = windowPos;
}

void Window::openSelect(Select& s) {
    closePopup();
    popup_.open = true;
    auto add = [this, &s](const std::string& label, const std::string& value, bool dim, bool rule) {
        // The picked option is current, so Enter keeps it.
        if (!value.empty() && value == s.selected()) popup_.current = static_cast<int>(popup_.items.size());
        // A separator only between groups, never above the first item.
        popup_.ruleAbove.push_back(rule && !popup_.items.empty());
        popup_.dim.push_back(dim);
        popup_.items.push_back({label, [&s, value] { s.choose(value); }});
    };
    for (const auto& o : s.options()) add(o, o, false, false);
    bool first = true;
    for (const auto& o : s.otherOptions()) {
        add(o.label.empty() ? o.value : o.label, o.value, true, first);
        first = false;
    }
    if (!s.freeEntryLabel().empty()) {
        add(s.freeEntryLabel(), "", false, true);
        // Not a value: the entry asks for one over the list's face.
        popup_.items.back().action = [this, &s] {
            askText(s.freeEntryPrompt(), s.position(), s.size(), [&s](const std::string& text) { s.choose(text); });
        };
    }
    popup_.at = {s.position().x, s.position().y + s.size().y};
    popup_.minWidth = s.size().x;
    popup_.select = &s;
}

bool Window::popupItemDim(std::size_t i) const { return popup_.open && i < popup_.dim.size() && popup_.dim[i]; }

bool Window::popupItemRuleAbove(std::size_t i) const {
    return popup_.open && i < popup_.ruleAbove.size() && popup_.ruleAbove[i];
}

void Window::closePopup() {
    popup_ = Popup{};
    if (pressTarget_ == Target::PopupItem) pressTarget_ = Target::None;
}

Vec2 Window::popupSize() const {
    if (!popup_.open) return {};
    float widest = 0;
    for (const auto& i : popup_.items) widest = std::max(widest, textWidth(i.label));
    return {std::max(widest + 2 * px(INNER_PADDING), popup_.minWidth),
            menuRowHeight(size().y, popup_.items.size()) * static_cast<float>(popup_.items.size())};
}

Vec2 Window::popupPosition() const {
    if (!popup_.open) return {};
    // Left and up as far as needed to stay inside with its shadow, the
    // border that sets it off; never past the top-left corner.
    const Vec2 w = size(), s = popupSize();
    const float d = shadowReach();
    return {std::max(d, std::min(popup_.at.x, w.x - s.x - d)), std::max(d, std::min(popup_.at.y, w.y - s.y - 3 * d))};
}

std::vector<std::string> Window::popupLabels() const {
    std::vector<std::string> out;
    for (const auto& i : popup_.items) out.push_back(i.label);
    return out;
}

Vec2 Window::popupItemSize() const { return {popupSize().x, menuRowHeight(size().y, popup_.items.size())}; }

Vec2 Window::popupItemPosition(std::size_t index) const {
    const Vec2 p = popupPosition();
    return {p.x, p.y + menuRowHeight(size().y, popup_.items.size()) * static_cast<float>(index)};
}

bool Window::pickPopupItem(std::size_t index) {
    if (!popup_.open || index >= popup_.items.size()) return false;
    // The action may open another menu, so the menu closes first.
    auto action = popup_.items[index].action;
    closePopup();
    if (action) action();
    return true;
}

void Window::clickOutsidePopup() { closePopup(); }

// ---------------------------------------------------------------- dialogs

Window::DialogLayout Window::dialogLayout(const Dialog& d) const {
    const float pad = 2 * px(INNER_PADDING), gap = px(INNER_PADDING), icon = px(ICON_SIZE), lh = lineHeight();
    DialogLayout l;
    const float titleRow = std::max(icon, lh);
    float msgWidth = 0;
    l.lines = wrapped(d.message, px(DIALOG_TEXT_WIDTH));
    const auto& msgLines = l.lines;
    for (const std::string& line : msgLines) msgWidth = std::max(msgWidth, textWidth(line));
    const Button ok("OK", {});
    l.okSize = ok.minSize();
    // OK buttons look odd narrower than this.
    l.okSize.x = std::max(l.okSize.x, px(80));
    const float inner =
        std::max({icon + px(PADDING) + textWidth(d.title), msgWidth, l.okSize.x});
    l.size = {std::ceil(inner + 2 * pad),
              std::ceil(pad + titleRow + gap + lh * static_cast<float>(msgLines.size()) + 2 * gap + l.okSize.y + pad)};
    const Vec2 w = size_;  // already grown to hold the dialog
    l.pos = {std::round((w.x - l.size.x) / 2), std::round((w.y - l.size.y) / 2)};
    l.iconPos = {l.pos.x + pad, l.pos.y + pad + (titleRow - icon) / 2};
    l.titlePos = {l.iconPos.x + icon + px(PADDING), l.pos.y + pad + (titleRow - lh) / 2};
    l.messagePos = {l.pos.x + pad, l.pos.y + pad + titleRow + gap};
    l.okPos = {std::round(l.pos.x + (l.size.x - l.okSize.x) / 2), l.pos.y + l.size.y - pad - l.okSize.y};
    return l;
}

Vec2 Window::dialogBoxSize(const Dialog& d) const { return dialogLayout(d).size; }

void Window::showInformation(std::string title, std::string message) {
    dialogs_.push_back({std::move(title), std::move(message)});
    // Modal: nothing beneath it stays open or half-pressed.
    closePopup();
    pressTarget_ = Target::None;
}

std::string Window::dialogTitle() const { return dialogs_.empty() ? "" : dialogs_.back().title; }
std::string Window::dialogMessage() const { return dialogs_.empty() ? "" : dialogs_.back().message; }

Vec2 Window::dialogPosition() const {
    size();
    return dialogs_.empty() ? Vec2{} : dialogLayout(dialogs_.back()).pos;
}
Vec2 Window::dialogSize() const { return dialogs_.empty() ? Vec2{} : dialogLayout(dialogs_.back()).size; }
Vec2 Window::dialogOkPosition() const {
    size();
    return dialogs_.empty() ? Vec2{} : dialogLayout(dialogs_.back()).okPos;
}
Vec2 Window::dialogOkSize() const { return dialogs_.empty() ? Vec2{} : dialogLayout(dialogs_.back()).okSize; }

void Window::pressDialogOk() {
    if (!dialogs_.empty()) dialogs_.pop_back();
    if (pressTarget_ == Target::DialogOk) pressTarget_ = Target::None;
}

}  // namespace tarnlink::tk
