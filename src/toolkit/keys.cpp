// What the keys do, layer by layer from the top, as clicks go: the dialog,
// then the open menu, then the content's keyboard focus.
#include "toolkit/frame.h"

namespace tarnlink::tk {

bool Window::pressKey(Key k, bool shift) {
    if (!dialogs_.empty()) {
        if (k != Key::Escape && k != Key::Enter && k != Key::Space) return false;
        pressDialogOk();
        return true;
    }
    if (field_.open) return fieldKey(k);
    if (popup_.open) return menuKey(k);
    switch (k) {
    case Key::Tab: moveFocus(shift); return true;
    case Key::Enter:
    case Key::Space: return pressFocused();
    case Key::Escape:
    case Key::Up:
    case Key::Down:
    case Key::Backspace: return false;
    }
    return false;
}

bool Window::menuKey(Key k) {
    const int n = static_cast<int>(popup_.items.size());
    switch (k) {
    case Key::Escape: closePopup(); return true;
    case Key::Down:
        if (n == 0) return false;
        popup_.current = (popup_.current + 1) % n;  // from none to the first; past the last to the first
        revealPopupItem(popup_.current);
        return true;
    case Key::Up:
        if (n == 0) return false;
        popup_.current = popup_.current <= 0 ? n - 1 : popup_.current - 1;
        revealPopupItem(popup_.current);
        return true;
    case Key::Enter:
    case Key::Space: return popup_.current >= 0 && pickPopupItem(static_cast<std::size_t>(popup_.current));
    case Key::Tab:
    case Key::Backspace: return false;
    }
    return false;
}

void Window::focusLost() { closePopup(); }

}  // namespace tarnlink::tk
