/*
 * Builds the journal's and the cache's paths on the user's XDG folders, and turns days into file
 * names and back. Nothing here creates a folder.
 */
#include "journal/folder.h"

#include "base/xdg_folders.h"
#include "journal/local_time.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

constexpr const char* SUFFIX = ".jsonl";

}  // namespace

fs::path defaultFolder() { return xdgFolder(XdgFolder::State) / "tarnlink" / "journal"; }

fs::path cacheFolder() { return xdgFolder(XdgFolder::Cache) / "tarnlink"; }

std::string dayFileName(const std::string& day) { return day + SUFFIX; }

std::optional<std::string> dayOfFile(const std::string& fileName) {
    const std::string suffix = SUFFIX;
    // The length, 10 + 6, is tested first, as compare throws when it starts beyond the end.
    if (fileName.size() != 10 + suffix.size() || fileName.compare(10, suffix.size(), suffix) != 0) return std::nullopt;
    std::string day = fileName.substr(0, 10);
    // Turns away impossible dates such as "2026-02-30".
    if (!dayStart(day)) return std::nullopt;
    return day;
}

}  // namespace tarnlink::journal
