// Opening a pseudo-terminal pair.
#include "sim/pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tarnlink::sim {

namespace {

// errno is saved first because close may change it. Resetting pty leaves the caller with -1
// descriptors, so nothing is closed twice.
bool fail(Pty& pty, std::string* error, const char* what) {
    const int err = errno;
    if (error) *error = std::string(what) + ": " + std::strerror(err);
    if (pty.slave >= 0) ::close(pty.slave);
    if (pty.master >= 0) ::close(pty.master);
    pty = Pty{};
    return false;
}

// ptsname returns static storage that another call may overwrite, so the name is copied at once;
// on Linux ptsname_r fills a local buffer instead.
bool slaveName(int master, std::string& name) {
#if defined(__linux__)
    char buf[PATH_MAX];
    if (ptsname_r(master, buf, sizeof buf) != 0) return false;
    name = buf;
#else
    const char* p = ptsname(master);
    if (p == nullptr) return false;
    name = p;
#endif
    return true;
}

}  // namespace

// The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps either side from
// becoming the process's controlling terminal.
bool openPty(Pty& pty, std::string* error) {
    pty = Pty{};
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0) return fail(pty, error, "posix_openpt");
    if (fcntl(pty.master, F_SETFD, FD_CLOEXEC) != 0) return fail(pty, error, "fcntl");
    if (grantpt(pty.master) != 0) return fail(pty, error, "grantpt");
    if (unlockpt(pty.master) != 0) return fail(pty, error, "unlockpt");
    if (!slaveName(pty.master, pty.slavePath)) return fail(pty, error, "ptsname");

    pty.slave = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return fail(pty, error, "open slave");
    termios tio{};
    if (tcgetattr(pty.slave, &tio) != 0) return fail(pty, error, "tcgetattr");
    // Without raw mode the terminal would echo replies back to the master and alter binary bytes,
    // for example turning 0D into 0A.
    cfmakeraw(&tio);
    if (tcsetattr(pty.slave, TCSANOW, &tio) != 0) return fail(pty, error, "tcsetattr");
    return true;
}

}  // namespace tarnlink::sim
