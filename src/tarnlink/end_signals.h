// What ends the program as the window's close button does, besides the
// button: the system's signals for it.
#pragma once

#include "toolkit/toolkit.h"

namespace tarnlink {

// A log-out, a closed terminal or Ctrl+C (POSIX: SIGTERM, SIGHUP, SIGINT;
// Windows: the console's close, log-off, shut-down and Ctrl+C events, but
// not Ctrl+C in a console shared with the shell that started the window).
void quitOnEndSignals(tk::App& app, bool sharedConsole);

}  // namespace tarnlink
