#include "prefs/broken_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarnlink::prefs_detail {
namespace {

// rename() without replacing an existing target: 0, or -1 with errno.
int renameNoReplace(const char* from, const char* to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
        // A file system without RENAME_NOREPLACE: look first, as elsewhere.
#endif
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from, to);
}

}  // namespace

std::filesystem::path brokenPath(const std::filesystem::path& file, std::time_t at) {
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (localtime_r(&at, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path aside = file;
    aside += ".broken-";
    aside += stamp;
    return aside;
}

std::filesystem::path setAside(const std::filesystem::path& file, const std::filesystem::path& aside,
                               std::string& error) {
    for (int n = 1; n <= 100; ++n) {
        std::filesystem::path name = aside;
        if (n > 1) name += "-" + std::to_string(n);
        if (renameNoReplace(file.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) {
            error = std::string("cannot rename it to ") + name.filename().string() + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "cannot rename it: too many files named " + aside.filename().string() + "-*";
    return {};
}

}  // namespace tarnlink::prefs_detail
