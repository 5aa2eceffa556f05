// Asks the session bus whether assistive technology is enabled, as GTK and
// Qt do: org.a11y.Status's IsEnabled or ScreenReaderEnabled on org.a11y.Bus.
// Runs on the bridge's thread only; every wait has a bound.
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "toolkit/a11y/shared.h"

namespace tarnlink::tk::a11y {

namespace {

constexpr int REPLY_MS = 3000;

bool property(DBusConnection* c, const char* name) {
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    if (!call) return false;
    const char* iface = "org.a11y.Status";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, REPLY_MS, &err);
    dbus_message_unref(call);
    dbus_error_free(&err);
    if (!reply) return false;
    bool on = false;
    DBusMessageIter it, v;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &v);
        if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t b = FALSE;
            dbus_message_iter_get_basic(&v, &b);
            on = b;
        }
    }
    dbus_message_unref(reply);
    return on;
}

// A session bus to ask: one named, or the user's at its standard place.
// Without one, libdbus would try to start one of its own (X11 autolaunch),
// and a program must not leave a bus daemon behind.
bool sessionBusThere() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return run && *run && stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool busSaysEnabled() {
    if (!sessionBusThere()) return false;
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    // A private connection: the bridge opens its own to the accessibility bus.
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    dbus_error_free(&err);
    if (!c) return false;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    const bool on = property(c, "IsEnabled") || property(c, "ScreenReaderEnabled");
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return on;
}

}  // namespace tarnlink::tk::a11y
