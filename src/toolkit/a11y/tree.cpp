// The window as assistive technologies see it: the snapshot the GUI thread
// builds from the widgets, and a screen reader's "click" on one of its nodes.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "toolkit/a11y/node.h"
#include "toolkit/chart.h"
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

namespace {

using a11y::Node;
using a11y::Role;

// A widget's id: its address, which stays while the widget lives.
std::string idOf(const Widget* w) {
    // 32 bytes hold the longest case: "w", 16 hex digits of a 64-bit address and the terminating
    // zero make 18.
    char buf[32];
    std::snprintf(buf, sizeof buf, "w%" PRIxPTR, reinterpret_cast<std::uintptr_t>(w));
    return buf;
}

// For example "w7f10:opt:3". accessibleClick() takes this form apart again, so the separator and
// its length must change in both places.
std::string optionId(const Widget* w, std::size_t i) { return idOf(w) + ":opt:" + std::to_string(i); }

constexpr std::uint32_t CONTROL = a11y::ENABLED | a11y::SHOWING;

void place(Node& n, Vec2 pos, Vec2 size) {
    n.x = pos.x;
    n.y = pos.y;
    n.w = size.x;
    n.h = size.y;
}

// The number that ends an id from `at` on; nothing for anything else.
std::optional<std::size_t> indexAfter(const std::string& id, std::size_t at) {
    // from_chars on an unsigned type takes no sign or leading space, and reports both "no digits"
    // and overflow through ec. With `at` = 6, "popup:12" gives 12, while "popup:" and "popup:-1"
    // give nothing.
    std::size_t i = 0;
    const char* end = id.data() + id.size();
    // The clamp keeps the start inside the string when `at` lies past its end; the empty range
    // then fails to parse.
    const auto [p, ec] = std::from_chars(id.data() + std::min(at, id.size()), end, i);
    // Stopping short of the end means trailing characters: "popup:1x" is refused instead of being
    // read as 1.
    if (ec != std::errc() || p != end) return std::nullopt;
    return i;
}

// Every widget under w, w first.
void everyWidget(Widget* w, std::vector<Widget*>& out) {
    // The pointers are borrowed from the widget tree, so the list is good only as long as no
    // widget in it is destroyed.
    out.push_back(w);
    if (auto* box = dynamic_cast<Box*>(w))
        for (const auto& c : box->children()) everyWidget(c.get(), out);
}

}  // namespace

// Builds the whole tree afresh from the window's present state. While the bridge is listening this
// runs on every frame, and publish() drops a tree equal to the last one; a value that differed on
// each call would therefore wake the bridge every frame.
Node Window::accessibleTree(const std::string& appName, bool active) const {
    const Widget* focus = focused();
    const std::vector<Widget*> chain = focusable();
    const bool modal = !dialogs_.empty();

    // What buttons and combo boxes have in common. accessibleClick() finds them by the same
    // idOf(), which is why they may be marked clickable.
    auto control = [&](const Widget* w, Role role, std::string name) {
        Node n;
        n.id = idOf(w);
        n.role = role;
        n.name = std::move(name);
        // While a dialog is open its OK button carries FOCUSED, so the widget underneath must not
        // claim it too.
        n.states = CONTROL | (w == focus && !modal ? a11y::FOCUSED : 0);
        if (std::find(chain.begin(), chain.end(), w) != chain.end()) n.states |= a11y::FOCUSABLE;
        n.clickable = true;
        place(n, w->position(), w->size());
        return n;
    };

    // A lambda cannot name itself, hence the `self` parameter through which boxes recurse. The
    // casts are tried in order and the first match returns; what matches none becomes a Filler at
    // the end.
    auto describe = [&](auto&& self, const Widget* w) -> Node {
        if (const auto* b = dynamic_cast<const Button*>(w)) {
            std::string name = !b->accessibleName().empty() ? b->accessibleName()
                               : !b->tooltip().empty()      ? b->tooltip()
                                                            : b->text();
            // Having a toggle icon at all makes it a toggle button; showing that icon at the
            // moment makes it checked. If the role changes between snapshots, the bridge replaces
            // the object under the same id.
            const auto on = b->toggleIcon();
            Node n = control(w, on ? Role::ToggleButton : Role::PushButton, std::move(name));
            if (on && b->icon() == *on) n.states |= a11y::CHECKED;
            return n;
        }
        if (const auto* s = dynamic_cast<const Select*>(w)) {
            const bool open = popup_.open && popup_.select == s;
            Node n = control(w, Role::ComboBox, s->accessibleName().empty() ? s->shownText() : s->accessibleName());
            // With a name of its own, the box reports its current value as the description;
            // without one, the value already serves as the name.
            if (!s->accessibleName().empty()) n.description = s->shownText();
            if (open) n.states |= a11y::EXPANDED;
            // The list is in the tree even while closed, without SHOWING and with a zero
            // rectangle. Its items stay clickable, since accessibleClick() picks an option without
            // needing the popup open.
            Node list;
            list.id = idOf(w) + ":options";
            list.role = Role::Menu;
            list.states = a11y::ENABLED | (open ? a11y::SHOWING : 0);
            if (open) place(list, popupPosition(), popupSize());
            // As the opened list shows them: the options, the second group,
            // then the free entry, so an item's index is its row.
            std::vector<std::pair<std::string, std::string>> entries;  // name, value
            for (const std::string& o : s->options()) entries.emplace_back(o, o);
            for (const SelectOption& o : s->otherOptions())
                entries.emplace_back(o.label.empty() ? o.value : o.label, o.value);
            // The free entry gets an empty value, which the SELECTED test below relies on.
            if (!s->freeEntryLabel().empty()) entries.emplace_back(s->freeEntryLabel(), std::string());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                Node item;
                if (open) place(item, popupItemPosition(i), popupItemSize());
                item.id = optionId(w, i);
                item.role = Role::MenuItem;
                item.name = entries[i].first;
                // Scrolled out of view it stays an item, only not on screen.
                const bool shown = open && i >= popupFirstShown() && i < popupFirstShown() + popupRowsShown();
                // With first shown row 4 and 8 rows shown, items 4 to 11 are SHOWING and item 12
                // is not.
                item.states = a11y::ENABLED | (shown ? a11y::SHOWING : 0);
                // Without the check for an empty value, an empty selection would mark the free
                // entry as selected.
                if (!entries[i].second.empty() && entries[i].second == s->selected()) item.states |= a11y::SELECTED;
                if (open && popup_.current == static_cast<int>(i)) item.states |= a11y::FOCUSED;
                item.clickable = true;
                list.children.push_back(std::move(item));
            }
            n.children.push_back(std::move(list));
            return n;
        }
        if (const auto* g = dynamic_cast<const TextGrid*>(w)) {
            Node n;
            n.id = idOf(w);
            n.role = Role::Text;
            n.name = g->accessibleName();
            // The bridge compares this with the previous snapshot's text and announces a
            // difference as one removal and one insertion of the whole text.
            n.text = g->text();
            n.states = a11y::ENABLED | a11y::SHOWING | a11y::MULTI_LINE | a11y::READ_ONLY;
            // An output area: what it shows changes without the user moving there.
            n.liveRegion = true;
            place(n, w->position(), w->size());
            return n;
        }
        if (const auto* c = dynamic_cast<const Chart*>(w)) {
            // What a screen reader can say of a picture: its span and figures.
            Node n;
            n.id = idOf(w);
            n.role = Role::Chart;
            n.name = c->accessibleName();
            n.description = c->describe();
            n.states = a11y::ENABLED | a11y::SHOWING;
            place(n, w->position(), w->size());
            return n;
        }
        Node n;
        n.id = idOf(w);
        n.role = Role::Filler;
        n.name = w->accessibleName();
        n.states = a11y::ENABLED | a11y::SHOWING;
        place(n, w->position(), w->size());
        if (const auto* box = dynamic_cast<const Box*>(w))
            for (const auto& c : box->children()) n.children.push_back(self(self, c.get()));
        return n;
    };

    Node frame;
    // Fixed ids serve for the parts that are not widgets, so the bridge keeps their objects from
    // one snapshot to the next.
    frame.id = "frame";
    frame.role = Role::Frame;
    frame.name = title_;
    // The bridge turns a change of ACTIVE on this node into the window's activate or deactivate
    // signal.
    frame.states = a11y::ENABLED | a11y::SHOWING | (active ? a11y::ACTIVE : 0);
    place(frame, {}, size());
    if (content_) frame.children.push_back(describe(describe, content_.get()));
    if (!status_.empty()) {
        // The dim line over the content (which reply the panel shows, say).
        Node line;
        line.id = "status";
        line.role = Role::StatusBar;
        line.name = status_;
        line.states = a11y::ENABLED | a11y::SHOWING;
        frame.children.push_back(std::move(line));
    }

    // A popup that belongs to a Select is already described under its combo box; adding it here
    // would list its rows twice.
    if (popup_.open && !popup_.select) {
        Node menu;
        menu.id = "popup";
        menu.role = Role::Menu;
        menu.states = a11y::ENABLED | a11y::SHOWING;
        place(menu, popupPosition(), popupSize());
        for (std::size_t i = 0; i < popup_.items.size(); ++i) {
            Node item;
            place(item, popupItemPosition(i), popupItemSize());
            item.id = "popup:" + std::to_string(i);
            item.role = Role::MenuItem;
            item.name = popup_.items[i].label;
            item.states = a11y::ENABLED | a11y::SHOWING | a11y::FOCUSABLE;
            if (popup_.current == static_cast<int>(i)) item.states |= a11y::SELECTED | a11y::FOCUSED;
            item.clickable = true;
            menu.children.push_back(std::move(item));
        }
        frame.children.push_back(std::move(menu));
    }

    if (modal) {
        // The last dialog is the one described. `modal` guarantees that there is one, as back() on
        // an empty container is undefined.
        const Dialog& d = dialogs_.back();
        Node alert;
        alert.id = "dialog";
        alert.role = Role::Alert;
        alert.name = d.title;
        alert.description = d.message;
        alert.states = a11y::ENABLED | a11y::SHOWING | a11y::MODAL;
        place(alert, dialogPosition(), dialogSize());
        Node text;
        text.id = "dialog:text";
        text.role = Role::Label;
        text.name = d.message;
        text.states = a11y::ENABLED | a11y::SHOWING;
        place(text, dialogPosition(), dialogSize());
        Node ok;
        ok.id = "dialog:ok";
        ok.role = Role::PushButton;
        ok.name = "OK";
        // Enter and Space press it: it holds the keyboard while the dialog is open.
        ok.states = CONTROL | a11y::FOCUSABLE | a11y::FOCUSED;
        ok.clickable = true;
        place(ok, dialogOkPosition(), dialogOkSize());
        alert.children.push_back(std::move(text));
        alert.children.push_back(std::move(ok));
        frame.children.push_back(std::move(alert));
    }

    Node app;
    // The bridge matches this id to its root object and looks up the previous application node by
    // it, so it must stay "app".
    app.id = "app";
    app.role = Role::Application;
    app.name = appName;
    app.states = a11y::ENABLED | a11y::SHOWING;
    app.children.push_back(std::move(frame));
    return app;
}

// Returns whether the click was taken. The id comes from an earlier snapshot, so each branch
// checks it against the window as it is now.
bool Window::accessibleClick(const std::string& id) {
    if (id == "dialog:ok") {
        if (dialogs_.empty()) return false;
        pressDialogOk();
        return true;
    }
    // The dialog is modal: it alone takes clicks while it is open.
    if (!dialogs_.empty()) return false;
    if (id.rfind("popup:", 0) == 0) {
        // 6 is the length of "popup:".
        const auto i = indexAfter(id, 6);
        return i && popup_.open && !popup_.select && pickPopupItem(*i);
    }
    // The id is compared as text with the ids of the present widgets and never turned back into a
    // pointer, so an id that matches none falls through to false.
    std::vector<Widget*> widgets;
    if (content_) everyWidget(content_.get(), widgets);
    for (Widget* w : widgets) {
        const std::string wid = idOf(w);
        if (id == wid) {
            layout();
            // As Space on it: a click at its lower-left corner, where a menu opens.
            w->activate(*this, {w->position().x, w->position().y + w->size().y});
            return true;
        }
        // The colon after the widget id matters: "w7f1:opt:" is no prefix of "w7f10:opt:0". The
        // list's own id, ending in ":options", does not match either.
        if (id.rfind(wid + ":opt:", 0) == 0) {
            auto* s = dynamic_cast<Select*>(w);
            if (!s) return false;
            const auto i = indexAfter(id, wid.size() + 5);
            const std::size_t ours = s->options().size(), others = s->otherOptions().size();
            const bool free = !s->freeEntryLabel().empty();
            // The same order as the entries in accessibleTree(). With 3 options, 2 others and a
            // free entry, 0 to 5 are valid: 4 is others[1], 5 the free entry, and 6 is refused.
            if (!i || *i >= ours + others + (free ? 1 : 0)) return false;
            if (popup_.open && popup_.select == s) closePopup();
            if (*i < ours) return s->pick(s->options()[*i]);
            if (*i < ours + others) return s->pick(s->otherOptions()[*i - ours].value);
            // The free entry, as its row does: the field over the list's face.
            askText(s->freeEntryPrompt(), s->position(), s->size(), [s](const std::string& text) { s->choose(text); });
            // True means the field was asked for; the choice itself is made later, when the
            // callback receives the text.
            return true;
        }
    }
    return false;
}

}  // namespace tarnlink::tk
