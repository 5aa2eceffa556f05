// The bridge's thread: brings ATK's AT-SPI bridge up over our own objects,
// runs GLib's main loop for it, and turns each new snapshot into changes of
// those objects and the events screen readers listen for.
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <map>

#include "toolkit/a11y/atk_objects.h"
#include "toolkit/a11y/shared.h"

namespace tarnlink::tk::a11y {

namespace {

// Everything below lives on the bridge's thread; GLib's default main context
// belongs to it (nothing else in the process uses GLib).
struct Side {
    std::shared_ptr<Shared> shared;
    AtkObject* root = nullptr;               // the application
    std::map<std::string, AtkObject*> byId;  // every object but the root, one reference each
    Node last;                               // what the objects say now
};

// ATK asks for the root through a function without arguments, so the
// bridge's thread keeps its state here; no other thread touches it.
Side* side = nullptr;

AtkObject* getRoot() { return side ? side->root : nullptr; }
const gchar* toolkitName() { return "tarnlink"; }
const gchar* toolkitVersion() { return TL_TOOLKIT_VERSION; }

// Makes `o` say what `n` says, raising an event for every difference a
// screen reader hears about. `fresh`: the object is new, nobody heard of it.
void apply(AtkObject* o, const Node& n, const Node* before) {
    ObjectData& d = dataOf(o);
    if (!before || before->name != n.name) atk_object_set_name(o, n.name.c_str());
    if (!before || before->description != n.description) atk_object_set_description(o, n.description.c_str());
    d.liveRegion = n.liveRegion;
    d.x = n.x;
    d.y = n.y;
    d.w = n.w;
    d.h = n.h;
    if (n.role == Role::Text && (!before || before->text != n.text)) {
        const std::string old = d.text;
        d.text = n.text;
        if (before) {
            // A whole new text: the old goes, the new comes, as two events.
            const auto oldLen = static_cast<gint>(g_utf8_strlen(old.c_str(), -1));
            const auto newLen = static_cast<gint>(g_utf8_strlen(n.text.c_str(), -1));
            if (oldLen > 0) g_signal_emit_by_name(o, "text-remove", 0, oldLen, old.c_str());
            if (newLen > 0) g_signal_emit_by_name(o, "text-insert", 0, newLen, n.text.c_str());
        }
    }
    const std::uint32_t was = d.states;
    d.states = n.states;
    if (before && was != n.states) {
        for (std::uint32_t bit = 1; bit && bit <= MODAL; bit <<= 1)
            if ((was ^ n.states) & bit)
                for (AtkStateType s : atkStates(bit)) atk_object_notify_state_change(o, s, (n.states & bit) != 0);
        if (n.role == Role::Frame && ((was ^ n.states) & ACTIVE))
            g_signal_emit_by_name(o, (n.states & ACTIVE) ? "activate" : "deactivate");
    }
}

void collect(const Node& n, std::map<std::string, const Node*>& out) {
    out[n.id] = &n;
    for (const auto& c : n.children) collect(c, out);
}

// The object for a node: the one it had, unless the thing behind its id is
// now of another kind.
AtkObject* objectFor(const Node& n, const Node* before, bool& fresh) {
    fresh = false;
    if (n.id == "app") return side->root;
    auto it = side->byId.find(n.id);
    if (it != side->byId.end() && before && before->role == n.role && before->clickable == n.clickable)
        return it->second;
    fresh = true;
    AtkObject* o = newObject(n, side->shared.get());
    if (it != side->byId.end()) {
        atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(it->second);
        it->second = o;
    } else {
        side->byId.emplace(n.id, o);
    }
    return o;
}

void update(AtkObject* o, const Node& n, const std::map<std::string, const Node*>& old, bool isNew) {
    auto b = old.find(n.id);
    const Node* before = isNew || b == old.end() ? nullptr : b->second;
    apply(o, n, before);
    ObjectData& d = dataOf(o);
    std::vector<AtkObject*> kids;
    std::vector<bool> added;
    for (const auto& c : n.children) {
        auto cb = old.find(c.id);
        bool fresh = false;
        AtkObject* k = objectFor(c, cb == old.end() ? nullptr : cb->second, fresh);
        if (fresh) atk_object_set_parent(k, o);
        update(k, c, old, fresh);
        kids.push_back(ATK_OBJECT(g_object_ref(k)));
        added.push_back(fresh);
    }
    // The children that left, then the new list, then who came.
    std::vector<AtkObject*> gone;
    for (std::size_t i = 0; i < d.children.size(); ++i)
        if (std::find(kids.begin(), kids.end(), d.children[i]) == kids.end()) gone.push_back(d.children[i]);
    std::vector<AtkObject*> previous = std::move(d.children);
    d.children = std::move(kids);
    for (AtkObject* g : gone) {
        const auto at = std::find(previous.begin(), previous.end(), g) - previous.begin();
        g_signal_emit_by_name(o, "children-changed::remove", static_cast<guint>(at), g);
    }
    for (std::size_t i = 0; i < d.children.size(); ++i)
        if (added[i]) g_signal_emit_by_name(o, "children-changed::add", static_cast<guint>(i), d.children[i]);
    for (AtkObject* p : previous) g_object_unref(p);
}

void take(Snapshot s) {
    std::map<std::string, const Node*> old;
    collect(side->last, old);
    update(side->root, *s, old, false);
    // Objects no node speaks for any more.
    std::map<std::string, const Node*> now;
    collect(*s, now);
    for (auto it = side->byId.begin(); it != side->byId.end();) {
        if (now.count(it->first)) {
            ++it;
            continue;
        }
        atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(it->second);
        it = side->byId.erase(it);
    }
    // Focus last, once the objects say where it went.
    for (const auto& [id, n] : now) {
        auto was = old.find(id);
        const bool focusedNow = (n->states & FOCUSED) != 0;
        const bool focusedBefore = was != old.end() && (was->second->states & FOCUSED);
        if (focusedNow && !focusedBefore && id != "app") {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            atk_focus_tracker_notify(side->byId[id]);
#pragma GCC diagnostic pop
        }
    }
    side->last = *s;
}

gboolean onWake(gpointer) {
    side->shared->wakePending.store(false);
    Snapshot s;
    {
        std::lock_guard lock(side->shared->m);
        s = side->shared->latest;
    }
    if (s) take(s);
    return G_SOURCE_REMOVE;
}

gboolean onClose(gpointer loop) {
    atk_bridge_adaptor_cleanup();
    {
        std::lock_guard lock(side->shared->m);
        side->shared->closed = true;
    }
    side->shared->closedCv.notify_all();
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

void overrideUtil() {
    auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    klass->get_root = getRoot;
    klass->get_toolkit_name = toolkitName;
    klass->get_toolkit_version = toolkitVersion;
    g_type_class_unref(klass);
}

}  // namespace

void wakeBridge(const std::shared_ptr<Shared>& s) {
    if (!s->live.load() || s->wakePending.exchange(true)) return;
    // Thread-safe: it only queues a source on the bridge's main context.
    g_idle_add_full(G_PRIORITY_DEFAULT, onWake, nullptr, nullptr);
}

void closeBridge(const std::shared_ptr<Shared>& s, std::chrono::milliseconds bound) {
    // Only a bridge that is up: one still waiting for the bus has nothing to close.
    if (!s->live.exchange(false)) return;
    g_idle_add_full(G_PRIORITY_HIGH, onClose, s->loop, nullptr);
    std::unique_lock lock(s->m);
    s->closedCv.wait_for(lock, bound, [&] { return s->closed; });
}

void runBridge(std::shared_ptr<Shared> shared, bool askBus) {
    if (askBus && !busSaysEnabled()) return;
    side = new Side;  // lives with the process, as the bridge does
    side->shared = std::move(shared);
    overrideUtil();
    Node app;
    app.id = "app";
    app.role = Role::Application;
    side->root = newObject(app, side->shared.get());
    side->last = app;
    // Connects to the accessibility bus and registers the application; its
    // D-Bus traffic runs on this thread's main loop.
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    side->shared->loop = loop;
    side->shared->live.store(true, std::memory_order_release);
    // The GUI thread builds its first snapshot for us now.
    side->shared->askRefresh();
    g_main_loop_run(loop);
}

}  // namespace tarnlink::tk::a11y
