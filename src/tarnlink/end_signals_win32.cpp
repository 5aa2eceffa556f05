// On Windows the console's events stand for the signals (the toolkit's
// quit_signals_win32.cpp): SIGINT for Ctrl+C and Ctrl+Break, SIGTERM for the
// console's close, a log-off and a shut-down. There is no SIGHUP.
#include <csignal>

#include "tarnlink/end_signals.h"

namespace tarnlink {

void quitOnEndSignals(tk::App& app) { app.quitOnSignals({SIGTERM, SIGINT}); }

}  // namespace tarnlink
