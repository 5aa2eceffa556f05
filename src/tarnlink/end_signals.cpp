// The POSIX signals that end the program as a close: SIGTERM, SIGHUP, SIGINT.
#include <csignal>

#include "tarnlink/end_signals.h"

namespace tarnlink {

void quitOnEndSignals(tk::App& app, bool) { app.quitOnSignals({SIGTERM, SIGHUP, SIGINT}); }

}  // namespace tarnlink
