// ATK object types over snapshot nodes: every object answers from the data
// its node gave it; a "click" is posted to the GUI thread. Bridge thread only.
#include "toolkit/a11y/atk_objects.h"

#include <algorithm>
#include <cstring>

#include "toolkit/a11y/shared.h"

// GLib's type macros cast function pointers by design.
#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace tarnlink::tk::a11y {

namespace {

// GObject reads an instance through its first member, so `parent` has to stay first. `d` is owned
// here: `baseInit` allocates it and `finalize` deletes it, so it is valid for as long as any
// method can run on the object.
struct TlAccessible {
    AtkObject parent;
    ObjectData* d;
};
// Adds no slots of its own, yet the type system needs a class size for each registration. Here too
// the parent has to come first.
struct TlAccessibleClass {
    AtkObjectClass parent_class;
};

// Works for interface pointers such as AtkText or AtkAction as well, since GObject hands an
// interface method the instance itself. The object must be of `baseType()` or derived from it. For
// any other object this would read beyond its memory, so callers holding an unknown parent check
// its type first.
ObjectData& data(gpointer o) { return *reinterpret_cast<TlAccessible*>(o)->d; }

}  // namespace

}  // namespace tarnlink::tk::a11y

using tarnlink::tk::a11y::TlAccessible;
using tarnlink::tk::a11y::TlAccessibleClass;

namespace {

using namespace tarnlink::tk::a11y;

// ---------------------------------------------------------------- the base

gpointer parentClass = nullptr;
// Declared early because the methods below test against the type, while its registration in turn
// needs those methods.
GType baseType();
void componentInit(gpointer iface, gpointer);

gint nChildren(AtkObject* o) { return static_cast<gint>(data(o).children.size()); }

// The caller receives a reference of its own and has to release it. An index outside the list
// gives null.
AtkObject* refChild(AtkObject* o, gint i) {
    auto& c = data(o).children;
    if (i < 0 || static_cast<std::size_t>(i) >= c.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(c[static_cast<std::size_t>(i)]));
}

gint indexInParent(AtkObject* o) {
    AtkObject* p = atk_object_get_parent(o);
    // The parent may be an object of another type, which carries no ObjectData to search.
    if (!p || !G_TYPE_CHECK_INSTANCE_TYPE(p, baseType())) return -1;
    const auto& c = data(p).children;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == o) return static_cast<gint>(i);
    return -1;
}

AtkStateSet* refStateSet(AtkObject* o) {
    AtkStateSet* set = atk_state_set_new();
    const ObjectData& d = data(o);
    // Walks the bits from the lowest up to MODAL. One bit may yield two ATK states, as ENABLED
    // gives both enabled and sensitive. The test for zero ends the loop should the shift ever push
    // the bit out of the 32.
    for (std::uint32_t bit = 1; bit && bit <= MODAL; bit <<= 1)
        if (d.states & bit)
            for (AtkStateType s : atkStates(bit)) atk_state_set_add_state(set, s);
    // These two follow from the role alone, whatever state bits the node has set.
    if (d.role == Role::ComboBox) atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (d.role == Role::MenuItem) atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    return set;
}

// Name, value and the struct come from GLib's allocator because ATK's release of an attribute set
// uses `g_free` on them. The returned list head must replace the caller's, as the first append
// turns null into a list.
AtkAttributeSet* attribute(AtkAttributeSet* set, const char* name, const char* value) {
    auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    a->name = g_strdup(name);
    a->value = g_strdup(value);
    return g_slist_append(set, a);
}

AtkAttributeSet* attributes(AtkObject* o) {
    AtkAttributeSet* set = nullptr;
    set = attribute(set, "toolkit", "tarnlink");
    if (data(o).liveRegion) {
        // Read when it changes, without taking the user away; all of it, as
        // a reply replaces the whole text.
        set = attribute(set, "live", "polite");
        set = attribute(set, "container-live", "polite");
        set = attribute(set, "atomic", "true");
        set = attribute(set, "container-atomic", "true");
    }
    return set;
}

// Drops the one reference held for each entry in `children`, so whoever fills that list must put
// an owned reference in it. The parent's finalize comes last, after this type's data is gone.
void finalize(GObject* o) {
    ObjectData* d = reinterpret_cast<TlAccessible*>(o)->d;
    for (AtkObject* c : d->children) g_object_unref(c);
    delete d;
    G_OBJECT_CLASS(parentClass)->finalize(o);
}

void baseClassInit(gpointer klass, gpointer) {
    // Runs for the base type only, so this stays AtkObject's class. If a derived type ran it too,
    // `finalize` would chain to itself without end.
    parentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    AtkObjectClass* a = ATK_OBJECT_CLASS(klass);
    a->get_n_children = nChildren;
    a->ref_child = refChild;
    a->ref_state_set = refStateSet;
    a->get_index_in_parent = indexInParent;
    a->get_attributes = attributes;
}

// GObject runs this for instances of derived types as well, before `g_object_new` returns, so
// `newObject` can fill the data at once.
void baseInit(GTypeInstance* o, gpointer) { reinterpret_cast<TlAccessible*>(o)->d = new ObjectData; }

GType baseType() {
    static GType t = 0;
    if (!t) {
        GTypeInfo info{};
        info.class_size = sizeof(TlAccessibleClass);
        info.class_init = baseClassInit;
        info.instance_size = sizeof(TlAccessible);
        info.instance_init = baseInit;
        t = g_type_register_static(ATK_TYPE_OBJECT, "TlAccessible", &info, GTypeFlags{});
        GInterfaceInfo component{};
        component.interface_init = componentInit;
        // Added before the type is returned, so each derived type inherits the component
        // interface.
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    }
    return t;
}

// ---------------------------------------------------------------- where

void extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
    // Stored positions are relative to the window. With x = 30, a parent at 10 and a window origin
    // of 100, the answer is 130 for the screen, 20 for the parent and 30 for the window. Without
    // `shared` a screen query gets the window position, and so does a parent query under a parent
    // of another type.
    const ObjectData& d = data(c);
    float ox = 0, oy = 0;
    if (coords == ATK_XY_SCREEN && d.shared) {
        ox = static_cast<float>(d.shared->originX.load());
        oy = static_cast<float>(d.shared->originY.load());
    } else if (coords == ATK_XY_PARENT) {
        AtkObject* p = atk_object_get_parent(ATK_OBJECT(c));
        if (p && G_TYPE_CHECK_INSTANCE_TYPE(p, baseType())) {
            ox = -data(p).x;
            oy = -data(p).y;
        }
    }
    // Each output may be null. The sum is made in float and then cut toward zero.
    if (x) *x = static_cast<gint>(d.x + ox);
    if (y) *y = static_cast<gint>(d.y + oy);
    if (w) *w = static_cast<gint>(d.w);
    if (h) *h = static_cast<gint>(d.h);
}

AtkLayer layer(AtkComponent* c) {
    switch (data(c).role) {
    case Role::Frame: return ATK_LAYER_WINDOW;
    case Role::Menu:
    case Role::MenuItem: return ATK_LAYER_POPUP;
    default: return ATK_LAYER_WIDGET;
    }
}

void componentInit(gpointer iface, gpointer) {
    auto* i = static_cast<AtkComponentIface*>(iface);
    i->get_extents = extents;
    i->get_layer = layer;
}

// ---------------------------------------------------------------- click

gint nActions(AtkAction* a) { return data(a).clickable ? 1 : 0; }
const gchar* actionName(AtkAction* a, gint i) { return data(a).clickable && i == 0 ? "click" : nullptr; }
const gchar* actionDescription(AtkAction* a, gint i) {
    return data(a).clickable && i == 0 ? "Does what a click on it does" : nullptr;
}

// TRUE means that the click was posted, not that its handler has run. The node's id is what
// travels to the GUI thread, not this object.
gboolean doAction(AtkAction* a, gint i) {
    ObjectData& d = data(a);
    if (!d.clickable || i != 0 || !d.shared) return FALSE;
    // Handlers run on the GUI thread, in order with the user's input.
    d.shared->postClick(d.id);
    return TRUE;
}

void actionInit(gpointer iface, gpointer) {
    auto* i = static_cast<AtkActionIface*>(iface);
    i->get_n_actions = nActions;
    i->get_name = actionName;
    i->get_description = actionDescription;
    i->do_action = doAction;
}

// ---------------------------------------------------------------- text

const std::string& textOf(AtkText* t) { return data(t).text; }

// Offsets in this interface count characters, not bytes: "5 °C" has 4 characters in 5 bytes.
gint charCount(AtkText* t) { return static_cast<gint>(g_utf8_strlen(textOf(t).c_str(), -1)); }

// A negative or too large end means the end of the text, so -1 to 99 on 4 characters becomes 0 to
// 4. An empty range gives an empty string rather than null, and the caller frees the result.
gchar* getText(AtkText* t, gint start, gint end) {
    const gint n = charCount(t);
    if (end < 0 || end > n) end = n;
    if (start < 0) start = 0;
    if (start >= end) return g_strdup("");
    return g_utf8_substring(textOf(t).c_str(), start, end);
}

gunichar charAt(AtkText* t, gint offset) {
    // The check has to come first, as `g_utf8_offset_to_pointer` does not stop at the end of the
    // string.
    if (offset < 0 || offset >= charCount(t)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(textOf(t).c_str(), offset));
}

gint caretOffset(AtkText*) { return 0; }

// A character, or the line around the offset (every coarser unit is a line:
// the panel holds one reading or one event per line).
gchar* stringAt(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
    const gint n = charCount(t);
    *start = *end = -1;
    // An offset equal to the length is accepted: it yields an empty character, or the line that
    // ends there.
    if (offset < 0 || offset > n) return nullptr;
    if (g == ATK_TEXT_GRANULARITY_CHAR) {
        *start = offset;
        *end = std::min(offset + 1, n);
        return getText(t, *start, *end);
    }
    const std::string& s = textOf(t);
    const char* base = s.c_str();
    const char* at = g_utf8_offset_to_pointer(base, offset);
    // Stepping by bytes is fine in UTF-8, where a newline byte never occurs inside a longer
    // character. In "ab\ncd", offset 4 goes back to 3 and gives "cd".
    const char* lineStart = at;
    while (lineStart > base && lineStart[-1] != '\n') --lineStart;
    // The newline belongs to the line it ends, so offsets 0 to 2 of "ab\ncd" all give "ab\n" with
    // the range 0 to 3, and the next line starts at 3 without a gap.
    const char* lineEnd = std::strchr(at, '\n');
    lineEnd = lineEnd ? lineEnd + 1 : base + s.size();
    *start = static_cast<gint>(g_utf8_pointer_to_offset(base, lineStart));
    *end = static_cast<gint>(g_utf8_pointer_to_offset(base, lineEnd));
    // Copied by byte length, whereas the range reported above is in characters.
    return g_strndup(lineStart, static_cast<gsize>(lineEnd - lineStart));
}

void textInit(gpointer iface, gpointer) {
    auto* i = static_cast<AtkTextIface*>(iface);
    i->get_text = getText;
    i->get_character_count = charCount;
    i->get_character_at_offset = charAt;
    i->get_caret_offset = caretOffset;
    i->get_string_at_offset = stringAt;
}

// ---------------------------------------------------------------- the kinds

GType derived(const char* name, GType iface, GInterfaceInitFunc init) {
    // No class or instance initializer is set: the class is copied from the base with its methods
    // in place, and the base's `baseInit` still runs for each instance.
    GTypeInfo info{};
    info.class_size = sizeof(TlAccessibleClass);
    info.instance_size = sizeof(TlAccessible);
    const GType t = g_type_register_static(baseType(), name, &info, GTypeFlags{});
    if (iface) {
        GInterfaceInfo ii{};
        ii.interface_init = init;
        g_type_add_interface_static(t, iface, &ii);
    }
    return t;
}

GType clickableType() {
    static const GType t = derived("TlClickable", ATK_TYPE_ACTION, actionInit);
    return t;
}
GType textType() {
    static const GType t = derived("TlText", ATK_TYPE_TEXT, textInit);
    return t;
}
// The window: its activate and deactivate signals tell screen readers which
// window the user is in.
GType frameType() {
    static const GType t = derived("TlFrame", ATK_TYPE_WINDOW, nullptr);
    return t;
}

}  // namespace

namespace tarnlink::tk::a11y {

AtkRole atkRole(Role r) {
    switch (r) {
    case Role::Application: return ATK_ROLE_APPLICATION;
    case Role::Frame: return ATK_ROLE_FRAME;
    case Role::Filler: return ATK_ROLE_FILLER;
    case Role::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case Role::ToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case Role::ComboBox: return ATK_ROLE_COMBO_BOX;
    case Role::Menu: return ATK_ROLE_MENU;
    case Role::MenuItem: return ATK_ROLE_MENU_ITEM;
    case Role::Alert: return ATK_ROLE_ALERT;
    case Role::Label: return ATK_ROLE_LABEL;
    case Role::Text: return ATK_ROLE_TEXT;
    case Role::StatusBar: return ATK_ROLE_STATUSBAR;
    case Role::Chart: return ATK_ROLE_CHART;
    }
    // Reached only by a value outside the enumerators listed.
    return ATK_ROLE_UNKNOWN;
}

// Expects a single bit. A combination of bits matches no case and gives an empty list, as an
// unknown bit does.
std::vector<AtkStateType> atkStates(std::uint32_t bit) {
    switch (bit) {
    case ENABLED: return {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE};
    case FOCUSABLE: return {ATK_STATE_FOCUSABLE};
    case FOCUSED: return {ATK_STATE_FOCUSED};
    case CHECKED: return {ATK_STATE_CHECKED};
    case SELECTED: return {ATK_STATE_SELECTED};
    case SHOWING: return {ATK_STATE_VISIBLE, ATK_STATE_SHOWING};
    case ACTIVE: return {ATK_STATE_ACTIVE};
    case EXPANDED: return {ATK_STATE_EXPANDED};
    case MULTI_LINE: return {ATK_STATE_MULTI_LINE};
    case READ_ONLY: return {ATK_STATE_READ_ONLY};
    case MODAL: return {ATK_STATE_MODAL};
    default: return {};
    }
}

// The type, and with it the interfaces offered, is fixed here, so a node that becomes clickable
// later needs a new object. Role goes before clickability: a clickable Text node offers text but
// no action. The caller owns the returned reference, and `shared` has to outlive the object's use
// for clicks and screen positions.
AtkObject* newObject(const Node& n, Shared* shared) {
    GType t = baseType();
    if (n.role == Role::Text) t = textType();
    else if (n.role == Role::Frame) t = frameType();
    else if (n.clickable) t = clickableType();
    auto* o = ATK_OBJECT(g_object_new(t, nullptr));
    ObjectData& d = data(o);
    d.id = n.id;
    d.shared = shared;
    d.clickable = n.clickable;
    atk_object_set_role(o, atkRole(n.role));
    d.role = n.role;
    return o;
}

// The way for other code to fill what `newObject` leaves unset, such as text, position, states and
// children. Takes only objects made by `newObject`.
ObjectData& dataOf(AtkObject* o) { return data(o); }

}  // namespace tarnlink::tk::a11y
