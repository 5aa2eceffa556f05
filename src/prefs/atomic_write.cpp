#include "prefs/atomic_write.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "base/fd.h"
#include "base/path_text.h"
#include "prefs/file_moves.h"

namespace tarnlink::prefs_detail {

namespace fs = std::filesystem;

namespace {

std::string describe(const std::string& what, const fs::path& p, int err) {
    return what + " " + pathText(p) + ": " + std::strerror(err);
}

// Unique-enough suffix; O_EXCL on open settles any remaining collision.
std::string randomSuffix() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    std::string s(8, 'x');
    for (char& c : s) c = alphabet[pick(gen)];
    return s;
}

// Opens a new file next to `target`, named after it; its mode is 0666 less
// the umask, as for any newly created file.
int createTemp(const fs::path& target, fs::path& tmp, std::string& error) {
    const fs::path dir = target.parent_path();
    const std::string base = "." + pathText(target.filename()) + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = dir / pathFromText(base + randomSuffix());
        int fd = Fd(tmp, O_WRONLY | O_CREAT | O_EXCL, 0666).release();
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = describe("cannot create", tmp, errno);
            return -1;
        }
    }
    error = "cannot create a temporary file in " + pathText(dir) + ": too many name clashes";
    return -1;
}

}  // namespace

std::string makeFolders(const fs::path& dir) {
    if (dir.empty()) return "";
    fs::path sofar;
    for (const fs::path& part : dir) {
        sofar /= part;
        // The root is there (Windows' drive, "C:", is no folder to make).
        if (!sofar.has_relative_path()) continue;
        int err = makeFolder(sofar, 0700);
        if (err == 0) {
            // A new folder survives a crash only once its parent's entry is
            // on disk; the folder's own entries follow with the file's rename.
            syncFolder(sofar.has_parent_path() ? sofar.parent_path() : fs::path("."));
            continue;
        }
        std::error_code ec;
        if (err == EEXIST && fs::is_directory(sofar, ec)) continue;
        if (err == EEXIST) err = ENOTDIR;
        return describe("cannot create folder", sofar, err);
    }
    return "";
}

std::string writeFileAtomically(const fs::path& file, std::string_view contents) {
    // Write through a symbolic link to the file it names, not over the link.
    fs::path target = file;
    std::error_code ec;
    if (fs::is_symlink(file, ec)) {
        fs::path resolved = fs::weakly_canonical(file, ec);
        if (!ec) target = resolved;
    }
    if (target.parent_path().empty()) target = fs::path(".") / target;

    if (std::string err = makeFolders(target.parent_path()); !err.empty()) return err;

    std::string error;
    fs::path tmp;
    int fd = createTemp(target, tmp, error);
    if (fd < 0) return error;

    auto fail = [&](const std::string& what, const fs::path& p) {
        int err = errno;
        Fd closing(fd);
        std::error_code ec;
        fs::remove(tmp, ec);
        return describe(what, p, err);
    };

    if (const int e = keepMode(fd, target)) {
        errno = e;
        return fail("cannot set the mode of", tmp);
    }
    if (const int e = writeAll(fd, contents)) {
        errno = e;
        return fail("cannot write", tmp);
    }
    if (const int e = syncFile(fd)) {
        errno = e;
        return fail("cannot sync", tmp);
    }
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail("cannot close", tmp);
    if (const int e = renameOver(tmp, target)) {
        errno = e;
        return fail("cannot replace", target);
    }

    syncFolder(target.parent_path());
    return "";
}

}  // namespace tarnlink::prefs_detail
