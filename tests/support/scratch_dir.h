// Test helpers: a scratch folder removed afterwards, whole-file reads and
// writes, and (POSIX only) the umask held at a chosen value for one test, a
// file size limit and a file's mode.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

namespace tarnlink::test {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, made only if nothing has it.
        std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path p = fs::temp_directory_path() / ("tl-test-" + std::to_string(random() % 1000000000));
            if (fs::create_directory(p)) path_ = p;
        }
        if (path_.empty()) throw std::runtime_error("no scratch folder");
#else
        std::string templ = (fs::temp_directory_path() / "tl-test-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
#endif
    }
    ~ScratchDir() {
        std::error_code ec;
        // Undo read-only modes that tests set so removal can proceed.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

#ifndef _WIN32
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t old_;
};

// A full disk, as a file size limit for this process (root ignores
// permission bits, not this): a write past `bytes` fails with EFBIG rather
// than a signal. The old limit and signal handling come back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(::signal(SIGXFSZ, SIG_IGN)) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

#endif

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

#ifndef _WIN32
inline mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}
#endif

// True when `line` is "YYYY/MM/DD hh:mm:ss <failure>: <cause>" with a cause.
inline bool isErrorLine(const std::string& line, const std::string& failure) {
    const std::string shape = "dddd/dd/dd dd:dd:dd ";
    if (line.size() <= shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    const std::string rest = line.substr(shape.size());
    const std::string head = failure + ": ";
    return rest.size() > head.size() && rest.compare(0, head.size(), head) == 0;
}

// Every captured line must be one time-stamped line naming the failure, e.g.
// "2026/12/15 07:04:09 Preferences load error: <cause>".
inline void expectErrorLines(const std::string& captured, const std::string& failure) {
    ASSERT_FALSE(captured.empty()) << "no error line written";
    std::size_t start = 0;
    while (start < captured.size()) {
        std::size_t end = captured.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated line: " << captured.substr(start);
        std::string one = captured.substr(start, end - start);
        EXPECT_TRUE(isErrorLine(one, failure)) << one;
        start = end + 1;
    }
}

}  // namespace tarnlink::test
