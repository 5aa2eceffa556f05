// A file written whole under a name nobody has taken, or not at all: on
// Windows CreateFileW with CREATE_NEW, which fails where the name exists.
#include <cerrno>
#include <cstring>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tarnlink/new_file.h"

namespace tarnlink {
namespace {

// The system's text for an error, in UTF-8; the errno texts callers compare
// with where Windows' error means the same.
std::string why(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::strerror(EEXIST);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), len, nullptr, nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    }
    if (text) LocalFree(text);
    return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace

std::string writeNewFile(const std::filesystem::path& path, const void* bytes, std::size_t size) {
    HANDLE h =
        CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return why(GetLastError());
    std::string failure;
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0 && failure.empty()) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) failure = why(GetLastError());
        p += written;
        size -= written;
    }
    if (!CloseHandle(h) && failure.empty()) failure = why(GetLastError());
    if (!failure.empty()) DeleteFileW(path.wstring().c_str());
    return failure;
}

}  // namespace tarnlink
