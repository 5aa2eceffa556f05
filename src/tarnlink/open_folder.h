// "Open journal folder": the desktop's file manager shows a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tarnlink {

// Starts `xdg-open FOLDER` and returns at once; a thread of its own waits for
// it. Where there is no xdg-open, or it fails, or the folder does not exist
// yet, one line on standard output gives the folder's path instead, and
// `told` (when given) is handed the same line, from whichever thread found it.
void openFolder(const std::filesystem::path& folder, std::function<void(std::string)> told = {});

}  // namespace tarnlink
