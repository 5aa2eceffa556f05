// The user's Pictures folder, where the trend's export goes: as the desktop's
// xdg-user-dirs names it, else the home folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/xdg_folders.h"
#include "tarnlink/trend_export.h"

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

}  // namespace

std::filesystem::path picturesFolder() {
    const std::string answer = askXdgUserDir(std::chrono::seconds(1));
    std::error_code ec;
    if (!answer.empty() && std::filesystem::is_directory(answer, ec)) return answer;
    return homeFolder();
}

}  // namespace tarnlink
