// The background closes of this process, by path: an open waits for its own
// close of the same port to finish, and a program's end waits for them all.
#pragma once

#include <string>

namespace tarnlink::serial::closing {

// Before the close's thread starts; `finished` when it is done.
void started(const std::string& path);
void finished(const std::string& path);

// Waits up to CLOSE_WAIT until no background close of `path` is left.
void awaitPath(const std::string& path);

// Runs the tests' hook, if any, with the port's path.
void beforeDrain(const std::string& path);

}  // namespace tarnlink::serial::closing
