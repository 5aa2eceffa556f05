/*
 * Opens the menu at the tap's position over the window last handed in by activate or setWindow;
 * without a window or a menu a tap does nothing.
 */
#include "tarnlink/context_menu_button.h"

namespace tarnlink {

contextMenuButton::contextMenuButton(std::string label, std::shared_ptr<tk::Menu> m)
    : tk::Button(std::move(label), nullptr), menu(std::move(m)) {}

void contextMenuButton::Tapped(const tk::TapEvent& e) {
    if (window_ && menu) window_->showPopupMenu(menu, e.absolutePosition);
}

void contextMenuButton::activate(tk::Window& w, tk::Vec2 p) {
    // Stored first, since Tapped opens nothing without it.
    window_ = &w;
    Tapped(tk::TapEvent{p});
}

std::shared_ptr<contextMenuButton> newContextMenuButton(std::string label, std::shared_ptr<tk::Menu> menu) {
    return std::make_shared<contextMenuButton>(std::move(label), std::move(menu));
}

}  // namespace tarnlink
