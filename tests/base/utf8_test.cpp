// UTF-8: good sequences kept, one U+FFFD per bad byte, and the same rule
// in the decoder the GUI lays text out with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace tarnlink {
namespace {

// Pins one rule for malformed UTF-8 in two places: validUtf8, which repairs a string, and
// nextCodePoint, which decodes one. Each byte that belongs to no good sequence becomes one U+FFFD,
// so a broken sequence gives as many replacements as it has bytes. isValidUtf8 and codePointCount
// are checked against the results of those two in the same loops. R is U+FFFD written as UTF-8,
// three bytes.
const std::string R = "\xEF\xBF\xBD";

TEST(ValidUtf8Test, KeepsGoodAndReplacesEachBadByte) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // In TruncatedThreeByte, E2 82 lacks its third byte, so both bytes are replaced and the A
    // after them is kept. Overlong, surrogate and past-U+10FFFF forms have the right shape but a
    // forbidden value, and are replaced byte by byte too. Literals are split where the next letter
    // would be read as a hex digit.
    const Case cases[] = {
        {"Ascii", "/dev/ttyACM0", "/dev/ttyACM0"},
        {"Empty", "", ""},
        {"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBA", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBA"},
        {"Greek", "\xCE\xBA\xCF\x8C\xCE\xBB\xCF\x84", "\xCE\xBA\xCF\x8C\xCE\xBB\xCF\x84"},
        {"LoneFF", "kolt\xFF", "kolt" + R},
        {"StrayContinuation",
         "a\x80"
         "b",
         "a" + R + "b"},
        {"TruncatedThreeByte",
         "\xE2\x82"
         "A",
         R + R + "A"},
        {"TruncatedAtEnd", "x\xF0\x9F\x90", "x" + R + R + R},
        {"Overlong", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
        {"Surrogate", "\xED\xA0\x80", R + R + R},
        {"PastU10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"LargestKept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Nul", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"DegreeSign",
         "25.1 \xC2\xB0"
         "C",
         "25.1 \xC2\xB0"
         "C"},
        {"CutBeforeAscii", "\xC3(", R + "("},
        {"CutThreeByteAtEnd", "\xE2\x82", R + R},
        {"F5AndAbove", "\xF5\x80\xFF", R + R + R},
    };
    for (const Case& c : cases) {
        const std::string got = validUtf8(c.in);
        EXPECT_EQ(got, c.out) << c.name;
        // What it gives is accepted by the JSON writer that refuses bad bytes.
        EXPECT_NO_THROW(nlohmann::json(got).dump()) << c.name;
        // A string is valid exactly when validUtf8 changes nothing. This also holds for the empty
        // string and for one with a zero byte inside.
        EXPECT_EQ(isValidUtf8(c.in), got == c.in) << c.name;
    }
}

TEST(Utf8DecodeTest, CodePointsAndOneReplacementPerBadByte) {
    struct Case {
        const char* name;
        std::string in;
        std::u32string out;
    };
    const char32_t F = REPLACEMENT_CHAR;
    // EachLength has the smallest and largest code point of two, three and four bytes, and 0x7F as
    // the largest of one. The overlong cases sit just below those limits: C1 BF would give 0x7F,
    // E0 9F BF 0x7FF and F0 8F BF BF 0xFFFF, values that fit in one byte less.
    const Case cases[] = {
        {"Empty", "", U""},
        {"Ascii", "K4", U"K4"},
        {"EachLength",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
        {"Emoji", "\xF0\x9F\x90\xBA", {0x1F43A}},
        {"OverlongTwo", "\xC1\xBF", {F, F}},
        {"OverlongThree", "\xE0\x9F\xBF", {F, F, F}},
        {"OverlongFour", "\xF0\x8F\xBF\xBF", {F, F, F, F}},
        {"Surrogates", "\xED\xA0\x80\xED\xBF\xBF", {F, F, F, F, F, F}},
        {"LastBeforeSurrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"PastU10FFFF", "\xF4\x90\x80\x80", {F, F, F, F}},
        {"TruncatedThenAscii",
         "\xF0\x9F\x90"
         "a",
         {F, F, F, U'a'}},
        {"TruncatedAtEnd", "\xE2\x82", {F, F}},
        {"LoneContinuation", "\x80", {F}},
        {"FEAndFF", "\xFE\xFF", {F, F}},
    };
    for (const Case& c : cases) {
        std::u32string got;
        // There is no step in the loop head because nextCodePoint moves i past what it has read.
        for (std::size_t i = 0; i < c.in.size();) {
            const std::size_t before = i;
            got += nextCodePoint(c.in, i);
            // An assert and not an expect: if i stood still, the loop would never end.
            ASSERT_GT(i, before) << c.name;
        }
        EXPECT_EQ(got, c.out) << c.name;
        // Counts what the decoder gives, not bytes: the four bytes of Emoji count as 1, the three
        // of OverlongThree as 3.
        EXPECT_EQ(codePointCount(c.in), c.out.size()) << c.name;
    }
}

}  // namespace
}  // namespace tarnlink
