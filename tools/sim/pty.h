// The pseudo-terminal the simulator plays on.
#pragma once

#include <string>

namespace tarnlink::sim {

struct Pty {
    int master = -1;
    int slave = -1;         // kept open by the simulator, in raw mode
    std::string slavePath;  // what the monitor opens
};

// Opens a master, unlocks its slave and opens the slave in raw mode. On
// failure nothing stays open and *error holds the cause.
bool openPty(Pty& pty, std::string* error);

}  // namespace tarnlink::sim
