/* Preloaded into the monitor: an open of a path named in TL_SLOW_OPEN
 * (colon-separated) takes TL_SLOW_OPEN_MS milliseconds (3000 unless given)
 * before the real open runs, as a USB serial device that is slow to come up
 * makes it. A path is matched as given and by where it leads now, so a port
 * opened through a symbolic link is held whichever name is used. Each held
 * open is told on standard error when it starts and when it is let go, so a
 * test knows that one is under way. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE /* its inline open() would stand in the way of ours */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Whether PATH (opened relative to DIRFD) is one of the held paths. */
static int held(int dirfd, const char* path) {
    const char* wanted = getenv("TL_SLOW_OPEN");
    if (!wanted || !*wanted || !path) return 0;
    /* Relative names are the program's own files, never a port. */
    if (path[0] != '/' && dirfd != AT_FDCWD) return 0;
    char target[PATH_MAX];
    const int resolved = realpath(path, target) != NULL;
    char* all = strdup(wanted);
    if (!all) return 0;
    int hit = 0;
    for (char *save = NULL, *item = strtok_r(all, ":", &save); item && !hit; item = strtok_r(NULL, ":", &save)) {
        char itemTarget[PATH_MAX];
        if (strcmp(item, path) == 0) hit = 1;
        else if (resolved && realpath(item, itemTarget) && strcmp(itemTarget, target) == 0) hit = 1;
    }
    free(all);
    return hit;
}

static void hold(const char* path) {
    const char* ms = getenv("TL_SLOW_OPEN_MS");
    const long wait = ms && *ms ? strtol(ms, NULL, 10) : 3000;
    struct timespec t = {wait / 1000, (wait % 1000) * 1000000L};
    const int saved = errno;
    fprintf(stderr, "slow_open: holding %s for %ld ms\n", path, wait);
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
    fprintf(stderr, "slow_open: let %s go\n", path);
    errno = saved;
}

/* The real function NAME, as a plain function pointer: ISO C has no cast
 * from dlsym's object pointer to a function pointer. */
typedef void (*Fn)(void);
static Fn next(const char* name) {
    void* sym = dlsym(RTLD_NEXT, name);
    Fn f;
    memcpy(&f, &sym, sizeof f);
    return f;
}

/* The mode argument is there only when the flags create a file. */
static mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

#define WRAP_OPEN(name)                                                \
    int name(const char* path, int flags, ...) {                       \
        static int (*real)(const char*, int, ...);                     \
        if (!real) real = (int (*)(const char*, int, ...))next(#name); \
        va_list ap;                                                    \
        va_start(ap, flags);                                           \
        const mode_t mode = modeOf(flags, ap);                         \
        va_end(ap);                                                    \
        if (held(AT_FDCWD, path)) hold(path);                          \
        return real(path, flags, mode);                                \
    }

#define WRAP_OPENAT(name)                                                   \
    int name(int dirfd, const char* path, int flags, ...) {                 \
        static int (*real)(int, const char*, int, ...);                     \
        if (!real) real = (int (*)(int, const char*, int, ...))next(#name); \
        va_list ap;                                                         \
        va_start(ap, flags);                                                \
        const mode_t mode = modeOf(flags, ap);                              \
        va_end(ap);                                                         \
        if (held(dirfd, path)) hold(path);                                  \
        return real(dirfd, path, flags, mode);                              \
    }

WRAP_OPEN(open)
WRAP_OPEN(open64)
WRAP_OPENAT(openat)
WRAP_OPENAT(openat64)
