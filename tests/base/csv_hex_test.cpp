// CSV fields as a CSV reader splits them, and hex that comes back as the
// bytes it was made from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/csv.h"
#include "base/hex.h"

namespace tarnlink {
namespace {

// Runs csvField, hexOf and bytesOfHex over tables of literal cases, with the case name printed on
// a failure. A CSV field is quoted only when it holds a comma, a quote, a line feed or a carriage
// return, and quotes inside it are doubled. Hex is compared in both directions. Refused hex gives
// nullopt, which differs from the empty string that empty hex gives.
TEST(CsvFieldTest, QuotedOnlyWhereAReaderWouldSplit) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"Plain", "/dev/ttyACM0", "/dev/ttyACM0"},
        {"Empty", "", ""},
        {"Spaces", " a b ", " a b "},
        {"Comma", "a,b", "\"a,b\""},
        {"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"OnlyQuote", "\"", "\"\"\"\""},
        {"LineFeed", "a\nb", "\"a\nb\""},
        {"CarriageReturn", "a\rb", "\"a\rb\""},
        {"NotUtf8", "k\xFF", "k\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(csvField(c.in), c.out) << c.name;
}

TEST(HexTest, LowerCaseTwoDigitsAByteAndBack) {
    struct Case {
        const char* name;
        std::string bytes, hex;
    };
    // Extremes passes its length, 4, because its first byte is zero and a string made from the
    // bare literal would end there, empty.
    const Case cases[] = {
        {"Empty", "", ""},
        {"Path", "/tmp/k", "2f746d702f6b"},
        {"Extremes", std::string("\x00\x0F\xF0\xFF", 4), "000ff0ff"},
        {"NotUtf8", "\xED\xA0\x80", "eda080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexOf(c.bytes), c.hex) << c.name;
        // The vector overload has to agree with the string one, also for bytes above 0x7F, which
        // are negative where char is signed.
        const std::vector<std::uint8_t> asBytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(hexOf(asBytes), c.hex) << c.name;
        EXPECT_EQ(bytesOfHex(c.hex), c.bytes) << c.name;
    }
    EXPECT_EQ(bytesOfHex("2F746D"), "/tm") << "upper case is read too";
}

TEST(HexTest, AnythingButPairsOfHexDigitsIsRefused) {
    // Covers odd lengths, a bad digit in either place, a blank, a 0x prefix and a separator. The
    // whole input is refused, even where some pairs in it are good.
    for (const char* bad : {"0", "abc", "0g", "g0", " 0a", "0x0a", "2f-74", "z"})
        EXPECT_EQ(bytesOfHex(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tarnlink
