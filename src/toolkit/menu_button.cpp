// The button that opens a menu where it is clicked.
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

MenuButton::MenuButton(std::string text, std::shared_ptr<Menu> menu)
    : Button(std::move(text), nullptr), menu_(std::move(menu)) {}

void MenuButton::tapped(const TapEvent& e) {
    if (!window_ || !menu_) return;
    window_->showPopupMenu(menu_, e.absolutePosition);
    if (onOpened_) onOpened_(e.absolutePosition);
}

void MenuButton::activate(Window& w, Vec2 p) {
    window_ = &w;
    tapped(TapEvent{p});
}

}  // namespace tarnlink::tk
