// Where the window's standard output and error go: to the handles it was
// given, else (a Windows GUI program started from a console) to that console.
#pragma once

namespace tarnlink {

// Before anything is printed: on Windows, a stream the program was started
// without is pointed at the console of the process that started it, where
// there is one; with neither its lines are dropped. True when the program now
// shares that console: the shell still reads Ctrl+C there, and it is not
// meant for the window. (POSIX: nothing to do, false.)
bool takeStandardStreams();

}  // namespace tarnlink
