// "Open journal folder": the desktop's file manager shows a folder.
#pragma once

#include <filesystem>

namespace tarnlink {

// Starts `xdg-open FOLDER` and returns at once; a thread of its own waits for
// it. Where there is no xdg-open, or it fails, or the folder does not exist
// yet, one line on standard output gives the folder's path instead.
void openFolder(const std::filesystem::path& folder);

}  // namespace tarnlink
