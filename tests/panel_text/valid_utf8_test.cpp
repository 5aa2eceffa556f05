// Any bytes made valid UTF-8: good sequences kept, one U+FFFD per bad byte.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "panel_text/valid_utf8.h"

namespace tarnlink {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(ValidUtf8Test, KeepsGoodAndReplacesEachBadByte) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"Ascii", "/dev/ttyACM0", "/dev/ttyACM0"},
        {"Empty", "", ""},
        {"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBA", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xBA"},
        {"Greek", "\xCE\xBA\xCF\x8C\xCE\xBB\xCF\x84", "\xCE\xBA\xCF\x8C\xCE\xBB\xCF\x84"},
        {"LoneFF", "kolt\xFF", "kolt" + R},
        {"StrayContinuation", "a\x80" "b", "a" + R + "b"},
        {"TruncatedThreeByte", "\xE2\x82" "A", R + R + "A"},
        {"TruncatedAtEnd", "x\xF0\x9F\x90", "x" + R + R + R},
        {"Overlong", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
        {"Surrogate", "\xED\xA0\x80", R + R + R},
        {"PastU10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"LargestKept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Nul", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        const std::string got = validUtf8(c.in);
        EXPECT_EQ(got, c.out) << c.name;
        // What it gives is accepted by the JSON writer that refuses bad bytes.
        EXPECT_NO_THROW(nlohmann::json(got).dump()) << c.name;
    }
}

}  // namespace
}  // namespace tarnlink
