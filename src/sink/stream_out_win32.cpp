// The line sink's writes on Windows: WriteFile on the stream's handle, or
// WriteConsoleW with the line turned into UTF-16 where the handle is a
// console, so UTF-8 text shows whatever the console's code page. A pipe that
// is never read blocks WriteFile and cannot be waited on for room: the writer
// thread then waits in the write, and callers still only queue (or drop) lines.
#include "sink/stream_out.h"

#include <system_error>
#include <thread>

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library may have set it
#define NOMINMAX
#endif
#include <windows.h>

#include "sink/line_sink.h"

namespace tarnlink::sink_detail {

namespace {

// (Not the C runtime's for -1, whose check of the argument may end the program.)
// A GUI program started without a stream has -2 there, which as a handle
// would be the current thread's: no handle either.
HANDLE handleOf(int fd) {
    const intptr_t h = fd < 0 ? -1 : _get_osfhandle(fd);
    return h == -1 || h == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool writeConsole(HANDLE h, const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    const wchar_t* p = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD done = 0;
        if (!WriteConsoleW(h, p, left, &done, nullptr) || done == 0) return false;
        p += done;
        left -= done;
    }
    return true;
}

// Two handles on one object, such as a pipe that `2>&1` duplicated
// (CompareObjectHandles, from Windows 10 on: looked up where it runs).
bool sameObject(HANDLE a, HANDLE b) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const Compare compare = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
        const FARPROC found = kernel ? GetProcAddress(kernel, "CompareObjectHandles") : nullptr;
        return reinterpret_cast<Compare>(reinterpret_cast<void*>(found));
    }();
    return compare != nullptr && compare(a, b);
}

}  // namespace

bool writeWhole(int fd, const std::string& text) {
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (isConsole(h)) return writeConsole(h, text);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(left), &done, nullptr) || done == 0) return false;
        p += done;
        left -= done;
    }
    return true;
}

void waitForRoom(int) {}

bool sameFile(int a, int b) {
    if (a == b) return true;
    const HANDLE ha = handleOf(a), hb = handleOf(b);
    if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return false;
    if (ha == hb || sameObject(ha, hb)) return true;
    // A process has one console.
    if (isConsole(ha) && isConsole(hb)) return true;
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!GetFileInformationByHandle(ha, &ia) || !GetFileInformationByHandle(hb, &ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool startQuietThread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void atForkChild(void (*)()) {}

}  // namespace tarnlink::sink_detail

namespace tarnlink {

// A write to a closed pipe fails on Windows (ERROR_NO_DATA); no signal ends the process.
void ignoreBrokenPipes() {}

}  // namespace tarnlink
