// The preferences file read and parsed, with every failure in plain words:
// the file's line and column for bad JSON, never the JSON library's texts.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnlink::prefs_detail {

struct StoreRead {
    enum class Outcome {
        Ok,       // `store` holds the file's object
        Missing,  // no file
        Broken,   // not a regular file, too large, not JSON or not an object: set it aside before writing
        Failed,   // the system refused to read it (no permission, I/O error)
    };
    Outcome outcome = Outcome::Failed;
    nlohmann::json store = nlohmann::json::object();
    std::string cause;  // e.g. "is not valid JSON (line 2, column 7)"; the file's name is not in it
};

StoreRead readStore(const std::filesystem::path& file);

// Where a parse failure lies in `text`: "line L, column C" counted from 1,
// for the 1-based byte offset that the parser reports.
std::string lineAndColumn(const std::string& text, std::size_t byte);

}  // namespace tarnlink::prefs_detail
