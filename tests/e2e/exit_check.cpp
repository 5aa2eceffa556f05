// Preloaded into the monitor by the shut-down test. When the process ends it
// writes which of its descriptors still refer to a watched path, so the test
// can tell that the port was closed before the end, not by the end.
//
// TL_EXIT_WATCH: the path (a symbolic link is followed); TL_EXIT_REPORT: the
// file to write. Both are read by this test library only.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool reported = false;

void report(const char* how, int status) {
    if (reported) return;
    reported = true;
    const char* watch = std::getenv("TL_EXIT_WATCH");
    const char* file = std::getenv("TL_EXIT_REPORT");
    if (!watch || !file) return;
    char target[PATH_MAX];
    if (!realpath(watch, target)) std::snprintf(target, sizeof target, "%s", watch);

    std::string open;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            char buf[PATH_MAX];
            const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
            if (n <= 0) continue;
            buf[n] = '\0';
            if (std::strcmp(buf, target) == 0) open += std::string(" ") + e->d_name;
        }
        closedir(d);
    }
    if (FILE* f = std::fopen(file, "w")) {
        std::fprintf(f, "end %s %d\nopen%s\n", how, status, open.empty() ? " none" : open.c_str());
        std::fclose(f);
    }
}

// A return from main or exit(): the destructors run before the descriptors close.
__attribute__((destructor)) void atEnd() { report("exit", -1); }

}  // namespace

extern "C" [[noreturn]] void _exit(int status) {
    report("_exit", status);
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
