/*
 * Adds text chunks to a finished PNG without decoding it. withPngText checks the signature and
 * header, frames each text as a chunk with its own checksum, and splices them in behind the header
 * in the order of the list. The image data is only moved along.
 */
#include "tarnlink/trend_png_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnlink {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature and the header chunk: 13 bytes of data and 12 of frame.
constexpr std::size_t AFTER_HEADER = 8 + 12 + 13;

// CRC-32 as PNG uses it, one byte at a time through a table built on the first call.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> chunk(const char* type, const std::string& data) {
    std::vector<std::uint8_t> out;
    putU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the 4 bytes skipped. "Title"
    // with "Temperature trend" has 5 + 1 + 17 = 23 bytes of data and makes a chunk of 35.
    putU32(out, crc32(out.data() + 4, out.size() - 4));
    return out;
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\0'; });
}

}  // namespace

std::vector<std::uint8_t> withPngText(std::vector<std::uint8_t> png, const PngText& text) {
    // The size is tested first, which keeps the reads of the signature and of bytes 12 to 15
    // inside the buffer.
    if (png.size() < AFTER_HEADER || !std::equal(SIGNATURE, SIGNATURE + 8, png.begin()) ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return png;
    std::vector<std::uint8_t> chunks;
    for (const auto& [keyword, value] : text) {
        // A keyword is 1 to 79 Latin-1 characters; ours are PNG's ASCII ones.
        std::string k = keyword.substr(0, 79);
        const std::string v(value.c_str());  // no NUL inside
        // The five zeros of iTXt end the keyword, give compression flag and method, and end an
        // empty language tag and an empty translated keyword.
        const std::vector<std::uint8_t> c =
            ascii(v) ? chunk("tEXt", k + '\0' + v)
                     : chunk("iTXt", k + '\0' + '\0' + '\0' + '\0' + '\0' + v);  // uncompressed, no language
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    png.insert(png.begin() + AFTER_HEADER, chunks.begin(), chunks.end());
    return png;
}

}  // namespace tarnlink
