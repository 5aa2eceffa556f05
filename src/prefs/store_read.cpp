#include "prefs/store_read.h"

#include <algorithm>
#include <exception>

#include "prefs/file_read.h"
#include "prefs/prefs.h"

namespace tarnlink::prefs_detail {

std::string lineAndColumn(const std::string& text, std::size_t byte) {
    // The parser counts the byte it stopped at; at the end of the text that
    // is one past the last byte.
    const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    const std::size_t lineStart = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const std::size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

StoreRead readStore(const std::filesystem::path& file) {
    StoreRead r;
    FileRead read = readPrefsFile(file);
    switch (read.outcome) {
    case FileRead::Outcome::Missing: r.outcome = StoreRead::Outcome::Missing; return r;
    case FileRead::Outcome::Failed: r.cause = std::move(read.cause); return r;
    case FileRead::Outcome::Refused:
        r.outcome = StoreRead::Outcome::Broken;
        r.cause = std::move(read.cause);
        return r;
    case FileRead::Outcome::Ok: break;
    }
    try {
        r.store = Preferences::parse(read.text);
        r.outcome = StoreRead::Outcome::Ok;
    } catch (const nlohmann::json::parse_error& e) {
        r.outcome = StoreRead::Outcome::Broken;
        r.cause = read.text.empty() ? "is empty" : "is not valid JSON (" + lineAndColumn(read.text, e.byte) + ")";
    } catch (const nlohmann::json::exception&) {
        // A number out of range, the one other fault the parser throws for.
        r.outcome = StoreRead::Outcome::Broken;
        r.cause = "is not valid JSON";
    } catch (const std::exception& e) {
        // Preferences::parse's own refusals, already in plain words.
        r.outcome = StoreRead::Outcome::Broken;
        r.cause = e.what();
    }
    return r;
}

}  // namespace tarnlink::prefs_detail
