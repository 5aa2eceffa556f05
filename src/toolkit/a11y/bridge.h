// The accessibility bridge as the GUI thread sees it: started with the
// window where assistive technology may be listening, fed a snapshot of the
// window after every frame that changed it. Internal to the toolkit.
//
// All ATK and GLib objects live on the bridge's own thread, which runs its
// own main loop and answers screen readers from the latest snapshot; it posts
// their clicks to the GUI thread. Nothing here waits for D-Bus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/a11y/node.h"

namespace tarnlink::tk::a11y {

struct Shared;

class Bridge {
public:
    // GUI thread: starts the bridge's thread, which asks the session's
    // accessibility bus whether it is enabled (GTK_A11Y=atspi: without asking)
    // and stays only if so. nullptr where GTK_A11Y=none or NO_AT_BRIDGE=1
    // turn it off. `click` runs on the bridge's thread and must only post.
    static std::unique_ptr<Bridge> start(std::function<void(const std::string& id)> click,
                                         std::function<void()> refresh);
    // GUI thread: the thread stays and ends with the process, but no longer
    // calls back.
    ~Bridge();

    // GUI thread: true once a screen reader can see the window; until then
    // building snapshots would be wasted.
    bool listening() const;
    // GUI thread: the latest tree; only a changed one goes to the bridge.
    void publish(Node tree);
    // GUI thread: where the window's content is on the screen; a move draws
    // no frame, so it comes apart from the snapshot.
    void setOrigin(int x, int y);
    // GUI thread, when the window is gone: the bridge leaves the bus, taking
    // its socket file along (the program ends without running exit
    // handlers). Waits for it at most a quarter of a second.
    void close();

private:
    explicit Bridge(std::shared_ptr<Shared>);
    std::shared_ptr<Shared> shared_;
    Node last_;
};

}  // namespace tarnlink::tk::a11y
