// What the line sink needs of the system beneath its writer threads: whole
// writes to a standard stream, a wait for room, whether two descriptors are
// one file, a thread that takes no signals, and a hook for a forked child.
#pragma once

#include <functional>
#include <string>

namespace tarnlink::sink_detail {

// Writes all of `text`, however long the descriptor makes it wait; false when
// it fails (closed pipe, hung-up terminal): the line is lost.
bool writeWhole(int fd, const std::string& text);

// Until `fd` takes bytes again, or fails (on Windows, where a pipe's room
// cannot be waited for, at once: the next write waits instead).
void waitForRoom(int fd);

// Two descriptors on one terminal, pipe or file.
bool sameFile(int a, int b);

// Starts a detached thread that takes none of the process's signals; false
// when none could be started.
bool startQuietThread(std::function<void()> body);

// Runs `hook` in the child of a fork (POSIX only; Windows has no fork).
void atForkChild(void (*hook)());

}  // namespace tarnlink::sink_detail
