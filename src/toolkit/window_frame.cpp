// One frame of the window: the pointer's press and release, then drawing.
//
// A click is a press and a release on the same target. Layers from the top: an
// open dialog takes every click (only its OK button reacts); an open menu
// takes every click (a click outside it only closes it); then the content.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {
bool inside(Vec2 p, Vec2 pos, Vec2 size) {
    return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
}
}  // namespace

Window::Located Window::locate(Vec2 p) const {
    if (!dialogs_.empty()) {
        const DialogLayout l = dialogLayout(dialogs_.back());
        return inside(p, l.okPos, l.okSize) ? Located{Target::DialogOk} : Located{};
    }
    if (field_.open) return {};  // it answers keys; a click outside cancels it
    if (popup_.open) {
        const Vec2 pos = popupPosition(), sz = popupSize();
        if (!inside(p, pos, sz) || popup_.items.empty()) return {};
        const auto row = static_cast<std::size_t>((p.y - pos.y) / popupItemSize().y);
        return {Target::PopupItem, nullptr, popupFirstShown() + std::min(row, popupRowsShown() - 1)};
    }
    if (content_)
        if (Widget* w = content_->hit(p)) return {Target::Content, w};
    return {};
}

bool Window::frame(Frame& f, Vec2 m, bool pressed, bool released, bool down) {
    // A handler may replace the content; the old tree lives until the frame ends.
    const WidgetPtr keep = content_;
    layout();
    Located at = locate(m);
    bool ranHandler = false;

    // A pointer that moves over a menu makes the item under it current.
    if (popup_.open && !(m == lastPointer_))
        popup_.current = at.target == Target::PopupItem ? static_cast<int>(at.item) : -1;
    lastPointer_ = m;

    if (pressed) {
        focus_ = nullptr;  // the pointer took over from the keyboard
        if (dialogs_.empty() && field_.open) {
            if (!inside(m, fieldPosition(), fieldSize())) closeField();
            pressTarget_ = Target::None;
        } else if (dialogs_.empty() && popup_.open && at.target == Target::None) {
            closePopup();  // the click is used up by closing the menu
            pressTarget_ = Target::None;
        } else {
            pressTarget_ = at.target;
            pressWidget_ = at.widget;
            pressItem_ = at.item;
        }
        dragAt_ = m;
    }
    // Every move while a press on the content is held goes to what it pressed.
    if (down && !pressed && pressTarget_ == Target::Content && pressWidget_ && !(m == dragAt_)) {
        pressWidget_->drag(dragAt_, m);
        dragAt_ = m;
    }
    if (released) {
        const Located on{pressTarget_, pressWidget_, pressItem_};
        pressTarget_ = Target::None;
        pressWidget_ = nullptr;
        if (on.target != Target::None && on == at) {
            switch (on.target) {
            case Target::DialogOk: pressDialogOk(); break;
            case Target::PopupItem: pickPopupItem(on.item); break;
            case Target::Content: on.widget->activate(*this, m); break;
            case Target::None: break;
            }
            layout();
            ranHandler = true;
        }
    }
    at = locate(m);
    trackTooltip(at.target == Target::Content ? at.widget : nullptr, pressed);

    // While held, only the pressed target shows, and only while under the pointer.
    const bool holding = down && pressTarget_ != Target::None;
    const Located pressedOn{pressTarget_, pressWidget_, pressItem_};
    const Located shown = !holding ? at : (pressedOn == at ? at : Located{});
    f.hovered = !holding && shown.target == Target::Content ? shown.widget : nullptr;
    f.held = holding && shown.target == Target::Content ? shown.widget : nullptr;
    f.pointer = m;

    const Vec2 s = size();
    f.dl->AddRectFilled(ImVec2(0, 0), ImVec2(s.x, s.y), toImU32(f.pal->background));
    if (content_) {
        // Content wider than the window may grow (the screen) ends at the margin.
        const float pad = px(PADDING);
        f.dl->PushClipRect(ImVec2(pad, pad), ImVec2(s.x - pad, s.y - pad), true);
        content_->draw(f);
        f.dl->PopClipRect();
    }
    drawStatus(f);
    drawFocus(f);
    drawPopup(f, shown, holding);
    drawField(f);
    drawDialogs(f, shown, holding);
    drawTooltip(f);
    return ranHandler;
}

void Window::drawPopup(Frame& f, const Located& shown, bool holding) const {
    if (!popup_.open) return;
    const Vec2 pos = popupPosition(), sz = popupSize(), item = popupItemSize();
    drawShadow(f, pos, sz);
    f.dl->AddRectFilled(iv(pos), ImVec2(pos.x + sz.x, pos.y + sz.y), toImU32(f.pal->background));
    const std::size_t first = popupFirstShown();
    for (std::size_t i = first; i < first + popupRowsShown(); ++i) {
        const Vec2 row = popupItemPosition(i);
        // Held: the pressed item. Else the current one, or the one under the pointer.
        const bool under = shown.target == Target::PopupItem && shown.item == i;
        const bool lit = holding ? under : popup_.current >= 0 ? popup_.current == static_cast<int>(i) : under;
        // The lit item inverted, the text colour behind the background's: the
        // hover shade alone is too faint to follow with the keyboard.
        if (lit)
            f.dl->AddRectFilled(iv(row), ImVec2(row.x + item.x, row.y + item.y),
                                toImU32(holding ? shade(f.pal->text, f.pal->shadow) : f.pal->text));
        if (popupItemRuleAbove(i)) {
            const float t = std::max(1.0f, std::round(px(1)));
            f.dl->AddRectFilled(ImVec2(row.x + px(INNER_PADDING / 2), row.y),
                                ImVec2(row.x + item.x - px(INNER_PADDING / 2), row.y + t), toImU32(f.pal->placeholder));
        }
        drawText(f, {row.x + px(INNER_PADDING), row.y + (item.y - lineHeight()) / 2},
                 lit               ? f.pal->background
                 : popupItemDim(i) ? f.pal->placeholder
                                   : f.pal->text,
                 popup_.items[i].label);
    }
    // A list that scrolls says so, and where it is, with a thumb in the dim colour.
    if (const Vec2 t = popupThumbSize(); t.y > 0) {
        const Vec2 at = popupThumbPosition();
        f.dl->AddRectFilled(iv(at), ImVec2(at.x + t.x, at.y + t.y), toImU32(f.pal->placeholder));
    }
}

void Window::drawDialogs(Frame& f, const Located& shown, bool holding) const {
    const Vec2 s = size();
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        const Dialog& d = dialogs_[i];
        const DialogLayout l = dialogLayout(d);
        // The veil over everything beneath says the dialog is modal.
        f.dl->AddRectFilled(ImVec2(0, 0), ImVec2(s.x, s.y), toImU32(f.pal->shadow));
        drawShadow(f, l.pos, l.size);
        f.dl->AddRectFilled(iv(l.pos), ImVec2(l.pos.x + l.size.x, l.pos.y + l.size.y), toImU32(f.pal->background),
                            px(4));
        drawIcon(f.dl, Icon::Info, l.iconPos, px(ICON_SIZE), toImU32(f.pal->text));
        drawText(f, l.titlePos, f.pal->text, d.title);
        Vec2 line = l.messagePos;
        for (const std::string& text : l.lines) {
            drawText(f, line, f.pal->text, text);
            line.y += lineHeight();
        }
        const bool top = i + 1 == dialogs_.size();
        Color body = f.pal->button;
        if (top && shown.target == Target::DialogOk)
            body = holding ? shade(f.pal->button, f.pal->shadow) : f.pal->hover;
        drawBody(f, l.okPos, l.okSize, body);
        drawText(f, {l.okPos.x + (l.okSize.x - textWidth("OK")) / 2, l.okPos.y + (l.okSize.y - lineHeight()) / 2},
                 f.pal->text, "OK");
    }
}

}  // namespace tarnlink::tk
