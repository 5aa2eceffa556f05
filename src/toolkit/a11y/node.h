// What assistive technologies see of the window: a plain tree of nodes that
// the GUI thread builds from the widgets and hands to the accessibility
// bridge. Internal to the toolkit; nothing here knows about ATK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnlink::tk::a11y {

enum class Role {
    Application,
    Frame,
    Filler,
    PushButton,
    ToggleButton,
    ComboBox,
    Menu,
    MenuItem,
    Alert,
    Label,
    Text,
    StatusBar,
    Chart
};

// States as bits, so that a change is a difference of two words.
inline constexpr std::uint32_t ENABLED = 1u << 0;  // enabled and sensitive
inline constexpr std::uint32_t FOCUSABLE = 1u << 1;
inline constexpr std::uint32_t FOCUSED = 1u << 2;
inline constexpr std::uint32_t CHECKED = 1u << 3;   // a toggle button that is on
inline constexpr std::uint32_t SELECTED = 1u << 4;  // the picked option, the current menu item
inline constexpr std::uint32_t SHOWING = 1u << 5;   // visible and on screen
inline constexpr std::uint32_t ACTIVE = 1u << 6;    // the window has the keyboard focus
inline constexpr std::uint32_t EXPANDED = 1u << 7;  // a combo box whose options are open
inline constexpr std::uint32_t MULTI_LINE = 1u << 8;
inline constexpr std::uint32_t READ_ONLY = 1u << 9;
inline constexpr std::uint32_t MODAL = 1u << 10;

struct Node {
    // Stable while the thing it stands for lives: the same widget keeps its
    // id from one snapshot to the next, so the bridge keeps its object.
    std::string id;
    Role role = Role::Filler;
    std::string name;
    std::string description;
    std::string text;  // a Text node's whole text
    std::uint32_t states = 0;
    bool clickable = false;            // offers the "click" action
    bool liveRegion = false;           // changes are announced politely
    float x = 0, y = 0, w = 0, h = 0;  // where it is drawn, in window pixels
    std::vector<Node> children;

    bool operator==(const Node&) const = default;
};

using Snapshot = std::shared_ptr<const Node>;  // the application node

}  // namespace tarnlink::tk::a11y
