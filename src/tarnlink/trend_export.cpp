#include "tarnlink/trend_export.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/fd.h"
#include "base/xdg_folders.h"
#include "panel_text/panel.h"
#include "sink/line_sink.h"

extern char** environ;

namespace tarnlink {
namespace {

// The first line xdg-user-dir prints, "" when it is missing, fails or takes
// longer than `bound`; it is then ended, so the export never hangs on it.
std::string askXdgUserDir(std::chrono::milliseconds bound) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>("PICTURES"), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, "xdg-user-dir", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (err == 0) {
        const auto end = std::chrono::steady_clock::now() + bound;
        char buf[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                ::kill(pid, SIGKILL);
                out.clear();
                break;
            }
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(fds[0]);
    if (const auto nl = out.find('\n'); nl != std::string::npos) out.resize(nl);
    return out;
}

// Writes `bytes` into a new file at `path`; "" or why not.
std::string writeNew(const std::filesystem::path& path, const void* bytes, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    std::string failure;
    if (const int e = writeAll(fd, {static_cast<const char*>(bytes), size})) failure = std::strerror(e);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) ::unlink(path.c_str());
    return failure;
}

}  // namespace

std::filesystem::path picturesFolder() {
    const std::string answer = askXdgUserDir(std::chrono::seconds(1));
    std::error_code ec;
    if (!answer.empty() && std::filesystem::is_directory(answer, ec)) return answer;
    return homeFolder();
}

SavedTrend saveTrend(const std::filesystem::path& folder, std::time_t at, const std::vector<std::uint8_t>& png,
                     const std::string& csv) {
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tarnlink-trend-%Y%m%d-%H%M%S", &local);
    SavedTrend saved;
    for (int n = 1; n < 100; ++n) {
        const std::string base = n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n);
        saved.png = folder / (base + ".png");
        saved.csv = folder / (base + ".csv");
        std::error_code ec;
        // Both names free, so the pair keeps one base name.
        if (std::filesystem::exists(saved.png, ec) || std::filesystem::exists(saved.csv, ec)) continue;
        if (std::string why = writeNew(saved.png, png.data(), png.size()); !why.empty()) {
            if (why == std::strerror(EEXIST)) continue;
            saved.error = "cannot write " + saved.png.string() + ": " + why;
            return saved;
        }
        if (std::string why = writeNew(saved.csv, csv.data(), csv.size()); !why.empty()) {
            ::unlink(saved.png.c_str());
            saved.error = "cannot write " + saved.csv.string() + ": " + why;
        }
        return saved;
    }
    saved.error = "no free name in " + folder.string();
    return saved;
}

std::string trendCaption(const std::optional<journal::Device>& device, double from, double to) {
    std::string who = "KOLT-4";
    if (device && device->serial) who += " " + *device->serial;
    if (device && !device->port.empty()) who += " at " + device->port;
    const std::string start = timeStamp(static_cast<std::time_t>(std::llround(from)));
    std::string end = timeStamp(static_cast<std::time_t>(std::llround(to)));
    // "dd.mm.yyyy HH:MM:SS": the same day once.
    if (end.compare(0, 10, start, 0, 10) == 0) end = end.substr(11);
    return who + ", " + start + " to " + end;
}

PngText trendPngText(const std::string& caption, std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char created[40];
    std::strftime(created, sizeof created, "%Y-%m-%d %H:%M:%S %z", &local);
    return {
        {"Title", "Temperature trend"}, {"Description", caption}, {"Creation Time", created}, {"Software", "tarnlink"}};
}

std::string homeAsTilde(const std::string& path, const std::string& home) {
    if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() > home.size() && path[home.size()] != '/') return path;  // /home/ann is not /home/anna
    return "~" + path.substr(home.size());
}

void exportTrend(Rgba image, std::function<std::string()> makeCsv, std::time_t at, PngText text,
                 std::function<void(std::string)> told) {
    std::thread([image = std::move(image), makeCsv = std::move(makeCsv), at, text = std::move(text),
                 told = std::move(told)] {
        auto failed = [&told](const std::string& why) {
            outLine("Trend not saved: " + why);
            if (told) told("Trend not saved: " + why);
        };
        const std::vector<std::uint8_t> png = withPngText(encodePng(image), text);
        if (png.empty()) {
            failed("the chart could not be encoded as PNG");
            return;
        }
        const std::string csv = makeCsv();
        const SavedTrend saved = saveTrend(picturesFolder(), at, png, csv);
        if (!saved.error.empty()) {
            failed(saved.error);
            return;
        }
        outLine("Trend chart saved: " + saved.png.string());
        outLine("Trend readings saved: " + saved.csv.string());
        if (told) told("Trend chart saved: " + homeAsTilde(saved.png.string(), homeFolder().string()));
    }).detach();
}

}  // namespace tarnlink
