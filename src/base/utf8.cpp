// UTF-8: what is well formed, its repair and its decoding.
#include "base/utf8.h"

namespace tarnlink {

namespace {

// Decides in one place, utf8SequenceLength, what counts as well formed; validation, repair,
// decoding and counting all step through the text by its result. A result of 0 makes validation
// fail, while the others consume a single byte and go on, so damaged text still reaches its end.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    // C0 and C1 are left out because they could only encode values below 0x80, which fit in one
    // byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 A0 80 is U+0800, the first value that needs three bytes.
        if (c == 0xE0) lo = 0xA0;  // overlong
        // ED A0 80 would be U+D800, the first surrogate.
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // The length test must come first: it keeps b(1) and the loop below from reading past the end.
    if (s.size() - i < n || b(1) < lo || b(1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (!continuation(b(k))) return 0;
    return n;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            out += REPLACEMENT;
            // Only one byte is skipped, so a good character after a broken sequence survives: E2
            // 82 41 gives two replacements and then "A".
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const std::size_t n = utf8SequenceLength(s, i);
    if (n == 0) {
        ++i;
        return REPLACEMENT_CHAR;
    }
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte's payload bits: all 7 of ASCII, then 5, 4 and 3.
    static constexpr unsigned char LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // For E2 82 AC the lead leaves 2, the next byte makes it 0x82 and the last 0x20AC.
    char32_t cp = b0 & LEAD_MASK[n];
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

std::size_t codePointCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) nextCodePoint(s, i);
    return count;
}

}  // namespace tarnlink
