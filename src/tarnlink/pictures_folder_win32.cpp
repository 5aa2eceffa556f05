// The user's Pictures folder on Windows, where the trend's export goes: the
// shell's known folder (which follows a Pictures folder the user moved), else
// the home folder.
#include <filesystem>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "base/xdg_folders.h"
#include "tarnlink/trend_export.h"

namespace tarnlink {

std::filesystem::path picturesFolder() {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) folder = path;
    CoTaskMemFree(path);
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
    return homeFolder();
}

}  // namespace tarnlink
