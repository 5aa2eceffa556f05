// Preloaded into the monitor by scripts/bench. Wraps the calls that create
// the window and that show a frame (glfwSwapBuffers with OpenGL; XShmPutImage
// or XPutImage with software drawing) and keeps in a file the wall-clock times (ns since the epoch, CLOCK_REALTIME) of
// the steps of a start, and the count of frames shown so far:
//
//   loaded <ns>          this library's constructor: the program is loaded
//   window <ns> <ns>     glfwCreateWindow called, returned (with the GL context, if any)
//   mapped <ns>          glfwShowWindow returned: GLFW has seen the window become visible
//   first <ns>           the first frame was handed to the X server
//   frames <count>
//
// The file is TL_FRAMES_FILE (read by this library only). It is rewritten
// after every frame, so it is current although the program ends with _exit.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace {

long long loadedNs = 0, createNs = 0, createdNs = 0, mappedNs = 0, firstNs = 0;
unsigned long long frames = 0;
int fd = -2;  // -2: not opened yet, -1: no file

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void record() {
    if (fd == -2) {
        const char* path = std::getenv("TL_FRAMES_FILE");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (fd < 0) return;
    char text[320];
    const int n =
        std::snprintf(text, sizeof text, "loaded %lld\nwindow %lld %lld\nmapped %lld\nfirst %lld\nframes %llu\n",
                      loadedNs, createNs, createdNs, mappedNs, firstNs, frames);
    // Never shorter than the last time, so no stale tail is left behind.
    if (n > 0) (void)pwrite(fd, text, static_cast<size_t>(n), 0);
}

template <typename Fn>
Fn real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void loaded() { loadedNs = nowNs(); }

}  // namespace

extern "C" GLFWwindow* glfwCreateWindow(int w, int h, const char* title, GLFWmonitor* m, GLFWwindow* share) {
    using Fn = GLFWwindow* (*)(int, int, const char*, GLFWmonitor*, GLFWwindow*);
    static const Fn fn = real<Fn>("glfwCreateWindow");
    createNs = nowNs();
    GLFWwindow* made = fn ? fn(w, h, title, m, share) : nullptr;
    createdNs = nowNs();
    return made;
}

extern "C" void glfwShowWindow(GLFWwindow* window) {
    using Fn = void (*)(GLFWwindow*);
    static const Fn fn = real<Fn>("glfwShowWindow");
    if (fn) fn(window);
    mappedNs = nowNs();
    record();
}

namespace {
void shown() {
    // Before the window is shown, X images are cursors and the like, not frames.
    if (mappedNs == 0) return;
    if (frames++ == 0) firstNs = nowNs();
    record();
}
}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using Fn = void (*)(GLFWwindow*);
    static const Fn fn = real<Fn>("glfwSwapBuffers");
    if (fn) fn(window);
    shown();
}

// Software drawing shows each frame with one of these; an expose shows the
// last one again, which counts as a frame here too.
extern "C" Bool XShmPutImage(Display* d, Drawable w, GC gc, XImage* im, int sx, int sy, int dx, int dy, unsigned width,
                             unsigned height, Bool send) {
    using Fn = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
    static const Fn fn = real<Fn>("XShmPutImage");
    const Bool r = fn ? fn(d, w, gc, im, sx, sy, dx, dy, width, height, send) : False;
    shown();
    return r;
}

extern "C" int XPutImage(Display* d, Drawable w, GC gc, XImage* im, int sx, int sy, int dx, int dy, unsigned width,
                         unsigned height) {
    using Fn = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static const Fn fn = real<Fn>("XPutImage");
    const int r = fn ? fn(d, w, gc, im, sx, sy, dx, dy, width, height) : 0;
    shown();
    return r;
}
