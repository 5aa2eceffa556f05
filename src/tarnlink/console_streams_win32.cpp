// The window is a Windows GUI program: started from the Start menu it has no
// console and no standard streams; started from a console it has handles only
// where they were redirected. Each missing stream is pointed at the starting
// process's console (AttachConsole), so --help and the window's lines show
// where the command was typed; a stream that was given stays as it is.
#include <cstdio>

#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tarnlink/console_streams.h"

namespace tarnlink {

namespace {

bool given(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The C runtime's descriptor `fd` (which the line sink writes to) and its
// FILE `stream` write to the console now.
void toConsole(DWORD which, int fd, FILE* stream) {
    const HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_TEXT);
    if (opened < 0) {
        CloseHandle(h);
        return;
    }
    const bool moved = _dup2(opened, fd) == 0;
    _close(opened);
    if (!moved) return;
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    // A FILE that found no descriptor at the start keeps none (and freopen
    // turns it down): it takes over a FILE opened on the descriptor instead,
    // as Microsoft's own advice for a GUI program's console output does.
    if (_fileno(stream) < 0) {
        const int copy = _dup(fd);
        if (FILE* fresh = copy >= 0 ? _fdopen(copy, "w") : nullptr) {
            *stream = *fresh;
            std::setvbuf(stream, nullptr, _IONBF, 0);
        }
    }
}

// Ctrl+C and Ctrl+Break typed in a shared console are the shell's: the shell
// did not wait for the window, so the keys are for whatever runs there next.
BOOL WINAPI keysOfTheShell(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

bool takeStandardStreams() {
    const bool out = given(STD_OUTPUT_HANDLE), err = given(STD_ERROR_HANDLE);
    if (out && err) return false;
    // Fails where the starter has no console (Explorer, the Start menu): the
    // missing streams stay missing, and their lines are dropped. Denied where
    // the program has a console already (Wine gives a GUI program its
    // starter's): that one is used.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return false;
    if (!out) toConsole(STD_OUTPUT_HANDLE, 1, stdout);
    if (!err) toConsole(STD_ERROR_HANDLE, 2, stderr);
    SetConsoleCtrlHandler(keysOfTheShell, TRUE);
    return true;
}

}  // namespace tarnlink
