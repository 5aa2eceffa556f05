// Thread names through SetThreadDescription, looked up at run time: Windows
// before 10 (1607) has none, and then the thread stays unnamed.
#include "link/thread_name.h"

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tarnlink {

void nameThisThread(const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto set =
        reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set == nullptr) return;
    // The names given are ASCII.
    const std::string ascii = name;
    set(GetCurrentThread(), std::wstring(ascii.begin(), ascii.end()).c_str());
}

}  // namespace tarnlink
