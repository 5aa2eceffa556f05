// The preferences file's exact bytes.
#include "prefs/prefs.h"

#include <stdexcept>

namespace tarnlink {

std::string Preferences::serialize(const nlohmann::json& store) {
    // Compact, keys in byte order (the default object is a std::map), UTF-8
    // kept as is. Bytes that are not valid UTF-8 become U+FFFD rather than
    // failing the whole write.
    const std::string compact = store.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    // In compact JSON <, > and & can only stand inside strings (keys or
    // values), and no UTF-8 sequence contains their bytes, so every
    // occurrence is a character of a string and can be escaped in place.
    std::string out;
    out.reserve(compact.size() + 1);
    for (char c : compact) {
        switch (c) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += c;
        }
    }
    out += '\n';
    return out;
}

nlohmann::json Preferences::parse(const std::string& text) {
    // Writing and comparing values recurse once per level, so a hostile file
    // nested deeply enough would overflow the stack on the next save.
    constexpr int maxDepth = 512;
    bool tooDeep = false;
    nlohmann::json parsed =
        nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if (depth >= maxDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                      event == nlohmann::json::parse_event_t::array_start))
                tooDeep = true;
            return true;
        });
    if (tooDeep) throw std::runtime_error("nests values more than " + std::to_string(maxDepth) + " levels deep");
    if (!parsed.is_object())
        throw std::runtime_error(std::string("holds a JSON ") + parsed.type_name() + ", not an object");
    return parsed;
}

}  // namespace tarnlink
