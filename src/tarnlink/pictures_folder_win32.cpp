// The user's Pictures folder on Windows, where the trend's export goes: the
// one the system keeps (which follows a Pictures folder the user moved), else
// the home folder.
#include <filesystem>

#include "base/xdg_folders.h"
#include "tarnlink/trend_export.h"

namespace tarnlink {

std::filesystem::path picturesFolder() {
    const std::filesystem::path folder = systemPicturesFolder();
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
    return homeFolder();
}

}  // namespace tarnlink
