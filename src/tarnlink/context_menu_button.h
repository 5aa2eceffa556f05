// The "+" button that opens the command menu where it was clicked.
#pragma once

#include <memory>
#include <string>

#include "toolkit/toolkit.h"

namespace tarnlink {

// A text button whose click opens `menu` at the click point over the window
// that holds it, and does nothing else: no pressed look, no action.
class contextMenuButton : public tk::Button {
public:
    contextMenuButton(std::string label, std::shared_ptr<tk::Menu> menu);

    std::shared_ptr<tk::Menu> menu;

    // Opens the menu with its top-left corner at e's window position, moved
    // left or up to stay inside the window.
    void Tapped(const tk::TapEvent& e);

    void tapped(const tk::TapEvent& e) override { Tapped(e); }
    bool pressedLook() const override { return false; }
    void activate(tk::Window& w, tk::Vec2 p) override;

    // The window that holds the button; known from its first click, or set
    // when the button is laid out.
    void setWindow(tk::Window* w) { window_ = w; }

private:
    tk::Window* window_ = nullptr;
};

std::shared_ptr<contextMenuButton> newContextMenuButton(std::string label, std::shared_ptr<tk::Menu> menu);

}  // namespace tarnlink
