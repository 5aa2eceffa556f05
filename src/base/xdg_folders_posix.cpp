// The user's configuration, state and cache folders on POSIX systems.
#include "base/xdg_folders.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tarnlink {

namespace fs = std::filesystem;

// Both lookups go by the environment first: xdgFolder takes a usable XDG variable as it stands and
// calls homeFolder only without one, and homeFolder asks the password database only when HOME does
// not help.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence 16384. The strings of pw lie in this buffer,
    // so the result becomes a path before it goes.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

fs::path xdgFolder(XdgFolder which) {
    struct Rule {
        const char* variable;
        const char* underHome;
    };
    static constexpr Rule RULES[] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_CACHE_HOME", ".cache"},
    };
    // The enumerator is the index: RULES must keep XdgFolder's order.
    const Rule& rule = RULES[static_cast<int>(which)];
    if (const char* set = std::getenv(rule.variable); set != nullptr) {
        const fs::path root(set);
        if (root.is_absolute()) return root;
    }
    return homeFolder() / rule.underHome;
}

fs::path systemPicturesFolder() { return {}; }

}  // namespace tarnlink
