// Windows' error codes and texts for the serial layer.
#include "serial/win32_status.h"

#include <cerrno>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tarnlink::serial::win32 {

// Turns a Windows error code into a Status: errnoFor picks the number, messageFor fetches the
// system's text, and statusFor pairs the two. The wide and utf8 conversions carry text between
// UTF-8 and UTF-16, and messageFor ends with the second. Nothing is kept between calls, so they
// can come in any order. A code without a case of its own becomes EIO.
int errnoFor(unsigned long code, During during) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_ACCESS_DENIED: return during == During::Open ? EBUSY : EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:  // Wine's word for EIO from the terminal
        return during == During::Open ? ENXIO : EIO;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return EINVAL;
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT: return ETIMEDOUT;
    default: return EIO;
    }
}

std::string messageFor(unsigned long code) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer and stores its address in `text`, hence the cast. Inserts such
    // as %1 stay as written, since no arguments are passed.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    // The buffer is from LocalAlloc, so only LocalFree may release it; `message` already holds a
    // copy.
    if (text != nullptr) LocalFree(text);
    // The full stop goes too: "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "Windows error " + std::to_string(code);
    return utf8(message);
}

Status statusFor(unsigned long code, During during) { return Status{errnoFor(code, during), messageFor(code)}; }

std::wstring wide(const std::string& utf8Text) {
    if (utf8Text.empty()) return {};
    // The first call only measures. The explicit length means no terminator is counted, and a
    // failure (0) gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Measured in bytes, not characters: "é" is one UTF-16 unit but needs two. For CP_UTF8 the
    // last two arguments must be null.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace tarnlink::serial::win32
