// Long texts on a control's face: the middle gives way, the ends stay.
#include <string_view>

#include "base/utf8.h"
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

std::string shortenMiddle(const std::string& utf8, std::size_t maxChars) {
    if (codePointCount(utf8) <= maxChars || maxChars < 3) return utf8;
    // Where each code point starts, to cut between whole characters.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size();) {
        starts.push_back(i);
        nextCodePoint(utf8, i);
    }
    const std::size_t keep = maxChars - 1;  // one goes to the "…"
    const std::size_t head = keep / 2, tail = keep - head;
    return utf8.substr(0, starts[head]) + "\xE2\x80\xA6" + utf8.substr(starts[starts.size() - tail]);
}

}  // namespace tarnlink::tk
