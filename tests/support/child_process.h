// A program run by a test: standard input, output and error on pipes, lines
// read with a bound, the end awaited with a bound.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnlink::serial::testing {

using namespace std::chrono_literals;

class ChildProcess {
public:
    // `env` adds or replaces "NAME=value" entries of this process's environment.
    ChildProcess(std::string program, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('=') + 1);
            bool replaced = false;
            for (const std::string& v : env) replaced = replaced || v.rfind(name, 0) == 0;
            if (!replaced) vars.push_back(var);
        }
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // True while the process has not ended.
    bool alive() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }

    void closeInput() {
        ::close(stdin_);
        stdin_ = -1;
    }

    // One line to its standard input.
    bool command(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next line of standard output; empty after `limit` or at its end.
    std::string line(std::chrono::milliseconds limit = 3000ms) {
        for (;;) {
            const auto nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return l;
            }
            if (!readSome(stdout_, pending_, limit)) return {};
        }
    }

    // Waits up to `limit` for the end; the exit status, or -1 (still running,
    // or ended by a signal).
    int wait(std::chrono::milliseconds limit = 3000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(5000);
        } while (std::chrono::steady_clock::now() < until);
        return -1;
    }

    // After the end: the rest of standard output, and all of standard error.
    std::string restOfOutput() {
        while (readSome(stdout_, pending_, 1000ms)) {}
        return std::exchange(pending_, {});
    }
    std::string errorOutput() {
        while (readSome(stderr_, errors_, 1000ms)) {}
        return errors_;
    }

private:
    // Appends what one read brings; false at the end or after `limit`.
    static bool readSome(int fd, std::string& to, std::chrono::milliseconds limit) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        to.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string pending_;
    std::string errors_;
};

}  // namespace tarnlink::serial::testing
