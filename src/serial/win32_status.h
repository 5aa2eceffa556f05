// Windows' error codes as the layer's Status values (the errno meaning the
// callers already test, the system's own text in UTF-8), and the UTF-16
// names the W functions take.
#pragma once

#include <string>

#include "serial/serial.h"

namespace tarnlink::serial::win32 {

// Where a code came from: the same code means another thing at an open
// (access denied: another program holds the port) than on an open port
// (access denied: the device went away).
enum class During { Open, Io };

// The errno value for a Windows error code; EIO for every way a device
// goes away during I/O, so that isHangup recognises it.
int errnoFor(unsigned long code, During during);

// FormatMessageW's text for `code` in UTF-8, without the trailing line end.
std::string messageFor(unsigned long code);

Status statusFor(unsigned long code, During during);

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);

}  // namespace tarnlink::serial::win32
