// Where the preferences file lives for an application.
#include "prefs/prefs.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tarnlink {

namespace fs = std::filesystem;

namespace {

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $HOME, else the password database; "" when neither knows.
fs::path homeFolder() {
    if (std::string home = envOrEmpty("HOME"); !home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace

fs::path Preferences::defaultPath(const std::string& appId) {
#ifdef __APPLE__
    fs::path root = homeFolder() / "Library" / "Preferences";
#else
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and
    // would make the file depend on the working folder.
    fs::path root = envOrEmpty("XDG_CONFIG_HOME");
    if (root.empty() || root.is_relative()) root = homeFolder() / ".config";
#endif
    return root / PREFS_ROOT_FOLDER / appId / "preferences.json";
}

}  // namespace tarnlink
