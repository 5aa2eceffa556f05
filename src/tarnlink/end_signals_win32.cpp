// On Windows the console's events stand for the signals (the toolkit's
// quit_signals_win32.cpp): SIGINT for Ctrl+C and Ctrl+Break, SIGTERM for the
// console's close, a log-off and a shut-down. There is no SIGHUP. In a
// console shared with the shell that started the window, Ctrl+C is the
// shell's (console_streams_win32.cpp keeps it from ending the program).
#include <csignal>

#include "tarnlink/end_signals.h"

namespace tarnlink {

void quitOnEndSignals(tk::App& app, bool sharedConsole) {
    if (sharedConsole) app.quitOnSignals({SIGTERM});
    else app.quitOnSignals({SIGTERM, SIGINT});
}

}  // namespace tarnlink
