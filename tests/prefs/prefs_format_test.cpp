// The file's exact bytes for a store, and what parses as a store.
#include <gtest/gtest.h>

#include "prefs/prefs.h"

namespace tarnlink {
namespace {

using nlohmann::json;

// Pins the text form of a preferences store byte for byte, and which texts are accepted as a
// store. A table of stores goes through Preferences::serialize and each result is compared with a
// literal, closing newline included. The parse tests then feed serialized text back in, offer
// texts that must throw, and try the nesting limit from both sides. No file is involved: both
// functions are called on plain values.
struct SerializeCase {
    const char* name;
    json store;
    std::string bytes;
};

class SerializeTest : public testing::TestWithParam<SerializeCase> {};

TEST_P(SerializeTest, ExactBytes) {
    const SerializeCase& c = GetParam();
    EXPECT_EQ(Preferences::serialize(c.store), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SerializeTest,
    testing::Values(
        SerializeCase{"Empty", json::object(), "{}\n"},
        SerializeCase{"BothKeysPortFirst", json{{"Theme", "Dark"}, {"Port", "/dev/ttyACM0"}},
                      "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n"},
        // Byte order: upper case before lower case, ASCII before UTF-8 lead bytes.
        SerializeCase{"ByteOrder", json{{"b", "1"}, {"a", "2"}, {"B", "3"}, {"\xc3\xa9", "4"}, {"z", "5"}, {"", "6"}},
                      "{\"\":\"6\",\"B\":\"3\",\"a\":\"2\",\"b\":\"1\",\"z\":\"5\",\"\xc3\xa9\":\"4\"}\n"},
        SerializeCase{"HtmlCharactersInValues", json{{"Port", "<a>&b</a>"}},
                      "{\"Port\":\"\\u003ca\\u003e\\u0026b\\u003c/a\\u003e\"}\n"},
        SerializeCase{"HtmlCharactersInKeys", json{{"<&>", "x"}}, "{\"\\u003c\\u0026\\u003e\":\"x\"}\n"},
        SerializeCase{"NonAsciiKeptAsUtf8", json{{"Port", "/dev/\xe7\xab\xaf\xe5\x8f\xa3 \xf0\x9f\x90\xba"}},
                      "{\"Port\":\"/dev/\xe7\xab\xaf\xe5\x8f\xa3 \xf0\x9f\x90\xba\"}\n"},
        SerializeCase{"QuotesBackslashControls", json{{"k", "a\"b\\c\n\t\x01"}},
                      "{\"k\":\"a\\\"b\\\\c\\n\\t\\u0001\"}\n"},
        SerializeCase{"NestedUnknownValuesSortedAndCompact",
                      json::parse(R"({"Z":{"y":[1,2.5,true,null,{"b":"<","a":false}],"x":{}},"A":-7,"M":[]})"),
                      "{\"A\":-7,\"M\":[],\"Z\":{\"x\":{},\"y\":[1,2.5,true,null,{\"a\":false,\"b\":\"\\u003c\"}]}}\n"},
        // Bytes that are not UTF-8 must not make the write fail.
        SerializeCase{"InvalidUtf8Replaced",
                      json{{"Port", std::string("a\xff"
                                                "b")}},
                      "{\"Port\":\"a\xef\xbf\xbd"
                      "b\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseTest, ReadsBackWhatSerializeWrites) {
    const json store = json::parse(R"({"Port":"<&>","Theme":"Light","n":[1,{"k":"\u00e9"}]})");
    EXPECT_EQ(Preferences::parse(Preferences::serialize(store)), store);
}

TEST(ParseTest, RejectsWhatIsNotAnObject) {
    // The last text holds a byte that is not UTF-8: serialize would replace it, but parse refuses
    // it.
    for (const char* text : {"", "garbage", "[]", "[{\"Port\":\"x\"}]", "\"Port\"", "42", "null",
                             "{\"Port\":", "{\"Port\":\"x\"} trailing", "{\"a\":\"\xff\"}"}) {
        EXPECT_ANY_THROW(Preferences::parse(text)) << text;
    }
}

// An object holding arrays nested so that the file has `levels` levels in all.
std::string nested(int levels) { return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}"; }

// nested(512) is one object around 511 arrays, the deepest text that may load; 513 is the first
// depth refused. The accepted text is serialized as well, because whatever loads must also be
// possible to save.
TEST(ParseTest, BoundsNestingSoSavingCannotOverflowTheStack) {
    EXPECT_NO_THROW(Preferences::serialize(Preferences::parse(nested(512))));
    for (int levels : {513, 100000}) EXPECT_ANY_THROW(Preferences::parse(nested(levels))) << levels;
}

}  // namespace
}  // namespace tarnlink
