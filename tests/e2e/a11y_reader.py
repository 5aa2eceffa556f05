#!/usr/bin/python3
# The monitor as a screen reader sees it, through AT-SPI only: no clicks by
# position, no OCR. Finds the application, checks its tree, and drives it
# with the "click" actions; prints what it found as "ok:" lines and the
# panel's reply as "PANEL <line>". Exits 1 with "FAIL: ..." on the first miss.
#
#   a11y_reader.py connected SIM_FIFO [WINDOW_ID]
#       started connected to the simulator: the tree, disconnect and connect
#       with the toggle, "+" then "Temperature" (twice, the second reading
#       set through SIM_FIFO), the announcements, and Tab through the
#       controls when a WINDOW_ID is given (typed with xdotool); ends
#       disconnected.
#   a11y_reader.py dialog
#       started with a remembered port that is gone: the alert that says
#       "Cannot connect", modal, and its OK.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Monitor KOLT-4"
COMMANDS = ["Temperature", "Show log", "Reset test", "Power test", "Stop timer", "Reinit"]

events = []


def fail(msg):
    print("FAIL: " + msg, flush=True)
    sys.exit(1)


def ok(msg):
    print("ok: " + msg, flush=True)


def pump(cond, secs, what):
    """Runs the main loop (which delivers events) until cond() holds."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + secs
    while True:
        while ctx.pending():
            ctx.iteration(False)
        r = cond()
        if r:
            return r
        if time.monotonic() > end:
            fail("%s: not within %g s" % (what, secs))
        time.sleep(0.02)


def states(o):
    return {pyatspi.stateToString(s) for s in o.getState().getStates()}


def find_app():
    def look():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP:
                return app
        return None
    return pump(look, 20, "application '%s' on the accessibility bus" % APP)


def walk(o):
    yield o
    for c in o:
        yield from walk(c)


def find(root, role, name=None):
    for o in walk(root):
        if o.getRoleName() == role and (name is None or o.name == name):
            return o
    return None


def need(root, role, name=None):
    o = find(root, role, name)
    if o is None:
        fail("no %s %r in the tree" % (role, name))
    return o


def click(o):
    a = o.queryAction()
    names = [a.getName(i) for i in range(a.nActions)]
    if "click" not in names:
        fail("%s %r has actions %s, no click" % (o.getRoleName(), o.name, names))
    a.doAction(names.index("click"))


def text_of(o):
    t = o.queryText()
    return t.getText(0, -1)


def on_event(e):
    try:
        src = e.source
        events.append((e.type, src.getRoleName() if src else "", src.name if src else "", e.detail1))
    except Exception:  # an object gone by the time we look
        events.append((e.type, "", "", None))


def seen(kind, role=None, name=None, since=0):
    for ev in events[since:]:
        if ev[0].startswith(kind) and (role is None or ev[1] == role) and (name is None or ev[2] == name):
            return ev
    return None


def check_tree(app, frame_name):
    frame = need(app, "frame")
    if frame.name != frame_name:
        fail("window named %r, want %r" % (frame.name, frame_name))
    ok("application %r, window %r" % (app.name, frame.name))
    buttons = [
        ("push button", "Lights when the device answers"),
        ("push button", "Commands"),
        ("push button", "Look for KOLT-4 ports again"),
        ("toggle button", "Disconnect"),
    ]
    for role, name in buttons:
        b = need(app, role, name)
        st = states(b)
        # The light only shows a state: no stop for Tab.
        want = ("enabled", "sensitive", "showing") + (() if name.startswith("Lights") else ("focusable",))
        if name.startswith("Lights") and "focusable" in st:
            fail("the activity light is focusable")
        for s in want:
            if s not in st:
                fail("%s %r lacks %s: %s" % (role, name, s, sorted(st)))
        if "focused" in st:
            fail("%s %r focused before any Tab" % (role, name))
        b.queryAction()
    # Where each control is drawn, inside the window, on the screen.
    fe = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if fe.width <= 0 or fe.height <= 0:
        fail("the window has no extents: %s" % (fe,))
    for role, name in buttons:
        e = need(app, role, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.width <= 0 or e.height <= 0 or e.x < fe.x or e.y < fe.y or \
                e.x + e.width > fe.x + fe.width or e.y + e.height > fe.y + fe.height:
            fail("%r at %s, outside the window at %s" % (name, e, fe))
    if "checked" not in states(need(app, "toggle button", "Disconnect")):
        fail("the connect button is not checked while connected")
    ok("buttons by what they do, enabled, focusable but the light; the connect button a checked toggle")
    combo = need(app, "combo box", "Port")
    if len(combo) != 1 or combo[0].getRoleName() != "menu":
        fail("the port list holds no menu of options")
    if "focusable" not in states(combo):
        fail("the port list is not focusable")
    ok("port list: a combo box with %d options" % combo[0].childCount)
    panel = need(app, "text", "Replies")
    st = states(panel)
    for s in ("read only", "multi line"):
        if s not in st:
            fail("the panel lacks %s: %s" % (s, sorted(st)))
    if "editable" in st:
        fail("the panel is editable")
    attrs = dict(a.split(":", 1) for a in panel.getAttributes())
    if attrs.get("live") != "polite" or attrs.get("container-live") != "polite":
        fail("the panel is no polite live region: %s" % attrs)
    if text_of(panel).count("\n") != 11:
        fail("the panel has not twelve lines: %r" % text_of(panel))
    ok("panel: read-only, multi-line text of twelve lines, a polite live region")
    return frame, panel


def temperature(app, frame, panel):
    """"+" then "Temperature"; returns the panel's first line once it changed."""
    before = text_of(panel)
    mark = len(events)
    click(need(app, "push button", "Commands"))
    menu = pump(lambda: next((c for c in frame if c.getRoleName() == "menu"), None), 5, "the command menu")
    labels = [c.name for c in menu]
    if labels[:len(COMMANDS)] != COMMANDS or "Theme" not in labels:
        fail("menu items %s" % labels)
    if any(c.getRoleName() != "menu item" for c in menu):
        fail("the menu holds other than menu items")
    click(next(c for c in menu if c.name == "Temperature"))
    ev = pump(lambda: seen("object:text-changed:insert", "text", "Replies", mark), 5, "a text-changed event of the panel")
    print("announced: %s of the %s %r, a polite live region" % (ev[0], ev[1], ev[2]), flush=True)
    line = text_of(panel).split("\n")[0]
    if text_of(panel) == before or not line:
        fail("the panel did not change: %r" % text_of(panel))
    if any(c.getRoleName() == "menu" for c in frame):
        fail("the menu is still open after its item")
    return line


def connected(sim_fifo, window):
    app = find_app()
    frame, panel = check_tree(app, APP + " (connected)")
    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:property-change:accessible-name", "object:state-changed:focused",
        "focus:")

    toggle = need(app, "toggle button", "Disconnect")
    click(toggle)
    pump(lambda: seen("object:property-change:accessible-name", "frame", APP + " (not connected)"), 5,
         "name-changed of the window to '(not connected)'")
    pump(lambda: toggle.name == "Connect to the chosen port" and "checked" not in states(toggle), 5,
         "the toggle off")
    ok("click on the toggle: disconnected, name-changed %r" % frame.name)
    click(toggle)
    pump(lambda: seen("object:property-change:accessible-name", "frame", APP + " (connected)"), 5,
         "name-changed of the window to '(connected)'")
    pump(lambda: "checked" in states(toggle), 5, "the toggle on")
    ok("click on the toggle: connected, name-changed %r" % frame.name)

    line = temperature(app, frame, panel)
    ok("click on '+', then 'Temperature': the panel reads %r" % line)
    print("PANEL " + line, flush=True)

    # Each new reply is announced: another reading, another event.
    with open(sim_fifo, "w") as f:
        f.write("temp 3100\n")
    mark = len(events)
    line2 = temperature(app, frame, panel)
    if "37.0 C" not in line2:
        fail("second reading %r, want 37.0 C" % line2)
    inserts = [e for e in events[mark:] if e[0].startswith("object:text-changed:insert") and e[2] == "Replies"]
    if len(inserts) != 1:
        fail("%d insert events for one reply" % len(inserts))
    ok("a second reply, a second text-changed event: %r" % line2)

    if window:
        # The window's place on the screen as the X server has it.
        geo = dict(l.split("=", 1) for l in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
            check=True).stdout.split())
        fe = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if (fe.x, fe.y, fe.width, fe.height) != tuple(int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")):
            fail("window extents %s, the X server says %s" % (fe, geo))
        ok("the window's extents are where the X server has it: %d,%d %dx%d" % (fe.x, fe.y, fe.width, fe.height))
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        mark = len(events)
        order = ["Commands", "Port", "Look for KOLT-4 ports again", "Disconnect"]
        for i, name in enumerate(order):
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            pump(lambda: [e for e in events[mark:] if e[0] == "object:state-changed:focused" and e[3] == 1][i:i + 1],
                 5, "a focus event after Tab %d" % (i + 1))
        got = [e[2] for e in events[mark:] if e[0] == "object:state-changed:focused" and e[3] == 1]
        if got != order:
            fail("focus went %s, want %s" % (got, order))
        if "focused" not in states(need(app, "toggle button", "Disconnect")):
            fail("the last control Tab reached is not focused")
        ok("Tab: focus events through %s" % got)

    click(toggle)
    pump(lambda: frame.name == APP + " (not connected)", 5, "disconnected at the end")
    ok("disconnected again")


def dialog():
    app = find_app()
    alert = pump(lambda: find(app, "alert"), 5, "the alert")
    if alert.name != "Information":
        fail("alert named %r" % alert.name)
    label = need(alert, "label")
    if not label.name.startswith("Cannot connect"):
        fail("the alert says %r" % label.name)
    okb = need(alert, "push button", "OK")
    if "focused" not in states(okb):
        fail("OK does not hold the focus")
    ok("alert %r: %r, with its %r button" % (alert.name, label.name, okb.name))
    # The dialog is modal: a click behind it does nothing.
    click(need(app, "push button", "Commands"))
    time.sleep(0.3)
    if any(c.getRoleName() == "menu" for c in need(app, "frame")):
        fail("a click behind the dialog opened the menu")
    click(okb)
    pump(lambda: find(app, "alert") is None, 5, "the alert gone after OK")
    ok("OK closes the alert")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "connected":
        connected(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    elif len(sys.argv) == 2 and sys.argv[1] == "dialog":
        dialog()
    else:
        fail("usage: a11y_reader.py connected SIM_FIFO [WINDOW] | dialog")


main()
