// x11_grab_server: grabs the X server for a while, as a screen locker, a
// window manager moving a window or a stuck client may, so that every other
// client's requests wait until it lets go.
//
//   x11_grab_server SECONDS
//
// Prints "grabbed MS" once the server holds everyone else, and "released MS"
// once it lets them go again, MS being the wall-clock time in milliseconds
// since the epoch.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>

namespace {

long long epochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double seconds = argc == 2 ? std::strtod(argv[1], &end) : -1;
    if (argc != 2 || !end || *end != '\0' || !(seconds >= 0)) {
        std::fputs("usage: x11_grab_server SECONDS\n", stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_grab_server: cannot open the display\n", stderr);
        return 1;
    }
    XGrabServer(d);
    XSync(d, False);  // held once the server has answered
    std::printf("grabbed %lld\n", epochMs());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    XUngrabServer(d);
    XSync(d, False);
    std::printf("released %lld\n", epochMs());
    std::fflush(stdout);
    XCloseDisplay(d);
    return 0;
}
