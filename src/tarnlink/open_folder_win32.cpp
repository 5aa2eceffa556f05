// "Open journal folder" on Windows: Explorer shows the folder (ShellExecuteExW
// "open"). The shell may take its time, so a thread of its own asks it; the
// window never waits.
#include <string>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>
#include <shellapi.h>

#include "sink/line_sink.h"
#include "tarnlink/open_folder.h"

namespace tarnlink {
namespace {

void sayWhere(const std::filesystem::path& folder, const std::string& why,
              const std::function<void(std::string)>& told) {
    const auto u8 = folder.u8string();
    const std::string line = "Journal folder: " + std::string(u8.begin(), u8.end()) + " (" + why + ")";
    outLine(line);
    if (told) told(line);
}

}  // namespace

void openFolder(const std::filesystem::path& folder, std::function<void(std::string)> told) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        sayWhere(folder, "nothing has been recorded there yet", told);
        return;
    }
    std::thread([folder, told = std::move(told)] {
        // The shell's handlers may be COM objects that want an apartment.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::wstring path = folder.wstring();
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = path.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info)) sayWhere(folder, "Explorer could not open it", told);
        if (SUCCEEDED(com)) CoUninitialize();
    }).detach();
}

}  // namespace tarnlink
