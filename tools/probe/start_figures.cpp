// x11_start_figures: starts a program on the X display and measures its start
// from outside, the same way for any program (ours on either drawing path, or
// another serial monitor): the time until its first top-level window is
// mapped, as the X server sees it, then, AFTER_MS after the start, its private
// dirty memory, its PSS and the CPU it has used. The program is then ended.
//
//   x11_start_figures [--after AFTER_MS] COMMAND [ARG...]
//
// Prints one line: "mapped_ms N private_dirty_kb N pss_kb N cpu_ms N".
// The program's own output goes to /dev/null. Status 1 if no window was
// mapped within 20 s, or the program ended before it was measured.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// The _NET_WM_PID a window gives, or 0 where it gives none.
long windowPid(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &left, &data) == Success &&
        data && format == 32 && n == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// A field of /proc/PID/smaps_rollup in kB, or -1.
long rollup(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line, name;
    long value = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (fields >> name >> value && name == key + ":") return value;
    }
    return -1;
}

// User and system CPU time used so far, in ms, or -1.
long cpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<long>((utime + stime) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

bool ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    const Clock::time_point t0 = Clock::now();
    while (!ended(pid)) {
        if (msSince(t0) > 3000) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int usage() {
    std::fputs("usage: x11_start_figures [--after AFTER_MS] COMMAND [ARG...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long afterMs = 2000;
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--after") == 0) {
        afterMs = std::strtol(argv[first + 1], nullptr, 10);
        first += 2;
    }
    if (first >= argc || afterMs < 0) return usage();

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_start_figures: cannot open the display\n", stderr);
        return 1;
    }
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("x11_start_figures: fork");
        return 1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[first], argv + first);
        _exit(127);
    }

    // The first top-level window mapped that is not another process's.
    long long mappedMs = -1;
    while (mappedMs < 0) {
        if (ended(pid)) {
            std::fprintf(stderr, "x11_start_figures: %s ended before its window was mapped\n", argv[first]);
            return 1;
        }
        if (msSince(t0) > 20000) {
            std::fprintf(stderr, "x11_start_figures: no window from %s within 20 s\n", argv[first]);
            stop(pid);
            return 1;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (XPending(d) == 0) poll(&p, 1, 20);
        while (mappedMs < 0 && XPending(d) > 0) {
            XEvent ev{};
            XNextEvent(d, &ev);
            if (ev.type != MapNotify || ev.xmap.event != root || ev.xmap.override_redirect) continue;
            const long owner = windowPid(d, ev.xmap.window);
            if (owner != 0 && owner != pid) continue;
            mappedMs = msSince(t0);
        }
    }
    XCloseDisplay(d);

    const long long wait = afterMs - msSince(t0);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    const long dirty = rollup(pid, "Private_Dirty"), pss = rollup(pid, "Pss"), cpu = cpuMs(pid);
    const bool gone = ended(pid);
    if (!gone) stop(pid);
    if (gone || dirty < 0 || pss < 0 || cpu < 0) {
        std::fprintf(stderr, "x11_start_figures: %s ended before it was measured\n", argv[first]);
        return 1;
    }
    std::printf("mapped_ms %lld private_dirty_kb %ld pss_kb %ld cpu_ms %ld\n", mappedMs, dirty, pss, cpu);
    return 0;
}
