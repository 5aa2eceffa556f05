/*
 * Has xdg-open show a folder, and falls back to printing the path. The folder check and the spawn
 * run on the caller's thread; a detached thread waits for the exit status, working on its own
 * copies of the folder and the callback.
 */
#include "tarnlink/open_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "sink/line_sink.h"

extern char** environ;

namespace tarnlink {
namespace {

void sayWhere(const std::filesystem::path& folder, const std::string& why,
              const std::function<void(std::string)>& told) {
    const std::string line = "Journal folder: " + folder.string() + " (" + why + ")";
    outLine(line);
    if (told) told(line);
}

}  // namespace

void openFolder(const std::filesystem::path& folder, std::function<void(std::string)> told) {
    // With an error code the check does not throw; a folder that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        sayWhere(folder, "nothing has been recorded there yet", told);
        return;
    }
    const std::string path = folder.string();
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error number rather than setting errno.
    if (const int err = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); err != 0) {
        sayWhere(folder, err == ENOENT ? "xdg-open is not installed" : "xdg-open could not be started", told);
        return;
    }
    // The file manager may take its time; the window never waits for it.
    std::thread([pid, folder, told = std::move(told)] {
        int status = 0;
        // A signal may interrupt the wait, so EINTR tries again; waiting also reaps the child,
        // which would otherwise stay a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) sayWhere(folder, "xdg-open could not open it", told);
    }).detach();
}

}  // namespace tarnlink
