#include "journal/folder.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "journal/local_time.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

constexpr const char* SUFFIX = ".jsonl";

// $HOME, else the password database; "" when neither knows.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace

fs::path defaultFolder() {
    // A relative XDG_STATE_HOME is invalid by the base-directory rules.
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path root = state != nullptr ? fs::path(state) : fs::path();
    if (root.empty() || root.is_relative()) root = homeFolder() / ".local" / "state";
    return root / "tarnlink" / "journal";
}

fs::path cacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    fs::path root = cache != nullptr ? fs::path(cache) : fs::path();
    if (root.empty() || root.is_relative()) root = homeFolder() / ".cache";
    return root / "tarnlink";
}

std::string dayFileName(const std::string& day) { return day + SUFFIX; }

std::optional<std::string> dayOfFile(const std::string& fileName) {
    const std::string suffix = SUFFIX;
    if (fileName.size() != 10 + suffix.size() || fileName.compare(10, suffix.size(), suffix) != 0) return std::nullopt;
    std::string day = fileName.substr(0, 10);
    if (!dayStart(day)) return std::nullopt;
    return day;
}

}  // namespace tarnlink::journal
