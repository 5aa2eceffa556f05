// Where the journal lives: $XDG_STATE_HOME/tarnlink/journal, by default
// ~/.local/state/tarnlink/journal; one file per local day, "YYYY-MM-DD.jsonl".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnlink::journal {

std::filesystem::path defaultFolder();

// What may be made again from the journal: $XDG_CACHE_HOME/tarnlink, by
// default ~/.cache/tarnlink.
std::filesystem::path cacheFolder();

// "2026-12-15.jsonl" for "2026-12-15".
std::string dayFileName(const std::string& day);

// The day a journal file's name stands for, or nothing for any other name.
std::optional<std::string> dayOfFile(const std::string& fileName);

}  // namespace tarnlink::journal
