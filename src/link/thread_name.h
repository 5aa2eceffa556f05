// Names the calling thread for the system's tools (ps, top, a debugger).
#pragma once

namespace tarnlink {

// At most 15 characters, as Linux keeps; nothing happens where the system has no names.
void nameThisThread(const char* name);

}  // namespace tarnlink
