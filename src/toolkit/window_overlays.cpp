// The window's overlays: the pop-up menu and the modal information dialogs.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// A menu row: the label with INNER_PADDING on the sides and this above and
// below. Every menu and select list has rows of this one height: small
// enough that a menu of ten items (the program's command menu) fits a window
// of a row of controls over twelve rows of text, so a short menu opened from
// it does not come out spaced differently.
constexpr float MENU_ITEM_PADDING = 3;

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
    revealPopupItem(popup_.current);
}

bool Window::popupItemDim(std::size_t i) const { return popup_.open && i < popup_.dim.size() && popup_.dim[i]; }

bool Window::popupItemRuleAbove(std::size_t i) const {
    return popup_.open && i < popup_.ruleAbove.size() && popup_.ruleAbove[i];
}

void Window::closePopup() {
    popup_ = Popup{};
    if (pressTarget_ == Target::PopupItem) pressTarget_ = Target::None;
}

float Window::popupRowHeight() const {
    // A select list scrolls rather than tightening its rows: forty ports
    // would not fit at any height that still reads.
    return popup_.select ? menuItemHeight() : menuRowHeight(size().y, popup_.items.size());
}

std::size_t Window::popupRowsShown() const {
    if (!popup_.open) return 0;
    const std::size_t n = popup_.items.size();
    if (!popup_.select) return n;
    // As many whole rows as fit with the shadow, as a menu's do; at least one.
    const float room = size().y - 4 * shadowReach();
    const auto fit = static_cast<std::size_t>(std::max(1.0f, std::floor(room / menuItemHeight())));
    return std::min(n, fit);
}

std::size_t Window::popupFirstShown() const {
    if (!popup_.open) return 0;
    // The window may have grown since the list scrolled: no gap below the last row.
    return std::min(popup_.first, popup_.items.size() - popupRowsShown());
}

void Window::revealPopupItem(int i) {
    if (!popup_.open || !popup_.select || i < 0) return;
    const auto item = static_cast<std::size_t>(i), rows = popupRowsShown();
    popup_.first = popupFirstShown();
    if (item < popup_.first) popup_.first = item;
    else if (item >= popup_.first + rows) popup_.first = item + 1 - rows;
}

void Window::scrollPopup(Vec2 at, float steps) {
    const Vec2 p = popupPosition(), s = popupSize();
    if (at.x < p.x || at.y < p.y || at.x >= p.x + s.x || at.y >= p.y + s.y) return;
    const std::size_t n = popup_.items.size(), rows = popupRowsShown();
    if (rows >= n) return;
    // Three rows a step, as lists elsewhere on the desktop; a touchpad's
    // fractions add up to whole rows.
    const float want = popup_.wheelRest - 3 * steps;
    const float whole = std::trunc(want);
    popup_.wheelRest = want - whole;
    const auto last = static_cast<long>(n - rows);
    popup_.first =
        static_cast<std::size_t>(std::clamp(static_cast<long>(popupFirstShown()) + static_cast<long>(whole), 0L, last));
    // The list moved under a pointer that did not: the row now under it is current.
    const auto row = static_cast<std::size_t>((at.y - p.y) / popupRowHeight());
    popup_.current = static_cast<int>(popup_.first + std::min(row, rows - 1));
}

bool Window::popupShortcut(Shortcut k) {
    if (!popup_.open || !popup_.select || popup_.items.empty()) return false;
    const int n = static_cast<int>(popup_.items.size()), page = static_cast<int>(popupRowsShown());
    const int cur = popup_.current;
    switch (k) {
    case Shortcut::Home: popup_.current = 0; break;
    case Shortcut::End: popup_.current = n - 1; break;
    case Shortcut::PageDown:
        popup_.current = cur < 0 ? static_cast<int>(popupFirstShown()) : std::min(n - 1, cur + page);
        break;
    case Shortcut::PageUp:
        popup_.current = cur < 0 ? static_cast<int>(popupFirstShown()) : std::max(0, cur - page);
        break;
    default: return false;
    }
    revealPopupItem(popup_.current);
    return true;
}

Vec2 Window::popupThumbPosition() const {
    const std::size_t n = popup_.items.size(), rows = popupRowsShown();
    if (!popup_.open || rows >= n) return {};
    // Whole pixels at the right edge, inside the rows' padding, clear of the labels.
    const Vec2 p = popupPosition(), s = popupSize();
    const float w = std::max(1.0f, std::round(px(3)));
    const float x = std::round(p.x + s.x - px(2)) - w;
    return {x, std::round(p.y + s.y * static_cast<float>(popupFirstShown()) / static_cast<float>(n))};
}

Vec2 Window::popupThumbSize() const {
    const std::size_t n = popup_.items.size(), rows = popupRowsShown();
    if (!popup_.open || rows >= n) return {};
    const Vec2 p = popupPosition(), s = popupSize(), at = popupThumbPosition();
    const float w = std::max(1.0f, std::round(px(3)));
    // Never shorter than it is wide, however many rows there are.
    const float end = std::round(p.y + s.y * static_cast<float>(popupFirstShown() + rows) / static_cast<float>(n));
    const float h = std::max(w, end - at.y);
    return {w, std::min(h, p.y + s.y - at.y)};
}

Vec2 Window::popupSize() const {
    if (!popup_.open) return {};
    float widest = 0;
    for (const auto& i : popup_.items) widest = std::max(widest, textWidth(i.label));
    return {std::max(widest + 2 * px(INNER_PADDING), popup_.minWidth),
            popupRowHeight() * static_cast<float>(popupRowsShown())};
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

Vec2 Window::popupItemSize() const { return {popupSize().x, popupRowHeight()}; }

Vec2 Window::popupItemPosition(std::size_t index) const {
    const Vec2 p = popupPosition();
    const float row = static_cast<float>(index) - static_cast<float>(popupFirstShown());
    return {p.x, p.y + popupRowHeight() * row};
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
    const float inner = std::max({icon + px(PADDING) + textWidth(d.title), msgWidth, l.okSize.x});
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

Window::DialogId Window::showInformation(std::string title, std::string message) {
    dialogs_.push_back({std::move(title), std::move(message), ++lastDialog_});
    // Modal: nothing beneath it stays open or half-pressed.
    closePopup();
    pressTarget_ = Target::None;
    return lastDialog_;
}

void Window::closeDialog(DialogId id) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [id](const Dialog& d) { return d.id == id; });
    if (it == dialogs_.end()) return;
    // A press on the top dialog's OK must not land on the one beneath.
    if (it + 1 == dialogs_.end() && pressTarget_ == Target::DialogOk) pressTarget_ = Target::None;
    dialogs_.erase(it);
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
