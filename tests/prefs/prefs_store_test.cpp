// Loading, reading and writing through a real file in a scratch folder.
#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

using test::expectErrorLines;
using test::readFile;
using test::writeFile;

// Follows a preferences file on disk through load, getString, setString and the static peekString.
// The fixture supplies a scratch folder and a path inside it, but creates no file, so each test
// decides what is there before the store is loaded. The parameterized fixtures build on it: they
// write a starting text, load it, and check what is read, reported on stderr or written back.
// Capturing stderr has to begin before load(), because that is the call whose error line is
// examined.
class StoreTest : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path file = dir.path() / "tarnlink" / "org.kolt4.monitor" / "preferences.json";
};

// A missing file is the normal first start and not an error: load() makes the folder, prints
// nothing and creates no file. The file appears with the first setString and holds only keys that
// were set, so Theme is absent rather than stored as "".
TEST_F(StoreTest, FreshUserReadsEmptyThenFileHoldsOnlyPort) {
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    EXPECT_EQ(test::capturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(prefs.getString(PREF_PORT), "");
    EXPECT_EQ(prefs.getString(PREF_THEME), "");

    EXPECT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");

    EXPECT_TRUE(prefs.setString(PREF_THEME, "Dark"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
}

// An expected "" stands both for a key that is absent and for one whose value is not a string;
// getString does not tell them apart.
struct ReadCase {
    const char* name;
    std::string contents;
    std::string port, theme;
};

// StoreTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReadTest : public StoreTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, ReadsStringsOnly) {
    const ReadCase& c = GetParam();
    writeFile(file, c.contents);
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    // A value of the wrong type is not a load error. In ThemeIsNumber, Theme reads as "" while
    // Port beside it is still returned.
    EXPECT_EQ(test::capturedStderr(), "");
    EXPECT_EQ(prefs.getString(PREF_PORT), c.port);
    EXPECT_EQ(prefs.getString(PREF_THEME), c.theme);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    testing::Values(ReadCase{"BothSet", "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n", "/dev/ttyACM0", "Dark"},
                    ReadCase{"ThemeIsNumber", "{\"Port\":\"/dev/ttyACM1\",\"Theme\":1}\n", "/dev/ttyACM1", ""},
                    ReadCase{"NonStringValues", "{\"Port\":null,\"Theme\":{\"v\":\"Dark\"}}", "", ""},
                    ReadCase{"ArrayAndBool", "{\"Port\":[\"/dev/ttyACM0\"],\"Theme\":true}", "", ""},
                    ReadCase{"EscapesDecoded", "{\"Port\":\"\\u003c\\u0026\\u003e\\u00e9\"}\n", "<&>\xc3\xa9", ""},
                    ReadCase{"PrettyPrintedByHand", "{\n  \"Theme\" : \"Light\"\n}\n", "", "Light"},
                    ReadCase{"EmptyObject", "{}", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// before is the file as found, key and value the one change made, and after the whole file
// expected from that save.
struct SurviveCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

class SurviveTest : public StoreTest, public testing::WithParamInterface<SurviveCase> {};

TEST_P(SurviveTest, UnknownMembersAreWrittenBack) {
    const SurviveCase& c = GetParam();
    writeFile(file, c.before);
    Preferences prefs(file);
    prefs.load();
    EXPECT_TRUE(prefs.setString(c.key, c.value));
    EXPECT_EQ(readFile(file), c.after);
}

// Members the program does not know keep their values and types but take the normal form: keys
// sorted at each level, blanks gone, one newline at the end. In UnknownNestedValues, Port moves to
// the front because upper case sorts before n and x, and the inner object turns from b, a to a, b.
// NumberThemeReplaced shows a number giving way to a string under the same key.
INSTANTIATE_TEST_SUITE_P(
    Files, SurviveTest,
    testing::Values(SurviveCase{"UnknownString", "{\"Theme\":\"Light\",\"Zoom\":\"1.5\"}", "Port", "/dev/ttyACM0",
                                "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Light\",\"Zoom\":\"1.5\"}\n"},
                    SurviveCase{"UnknownNestedValues",
                                "{ \"x\": {\"b\": [1, 2.5, null], \"a\": true}, \"Port\": \"old\", \"n\": -3 }", "Port",
                                "new", "{\"Port\":\"new\",\"n\":-3,\"x\":{\"a\":true,\"b\":[1,2.5,null]}}\n"},
                    SurviveCase{"NumberThemeReplaced", "{\"Theme\":7,\"keep\":\"<me>\"}", "Theme", "Dark",
                                "{\"Theme\":\"Dark\",\"keep\":\"\\u003cme\\u003e\"}\n"},
                    SurviveCase{"NonAsciiUnknownKey", "{\"\xc3\xa9t\xc3\xa9\":\"\xe2\x82\xac\"}", "Port", "p",
                                "{\"Port\":\"p\",\"\xc3\xa9t\xc3\xa9\":\"\xe2\x82\xac\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, EveryWriteRewritesTheFileEvenWhenUnchanged) {
    Preferences prefs(file);
    prefs.load();
    ASSERT_TRUE(prefs.setString(PREF_THEME, "Light"));
    // With the file gone, the second save of the same value has to bring it back. If setString
    // skipped values that had not changed, the read below would find nothing.
    std::filesystem::remove(file);
    ASSERT_TRUE(prefs.setString(PREF_THEME, "Light"));
    EXPECT_EQ(readFile(file), "{\"Theme\":\"Light\"}\n");
}

struct LoadErrorCase {
    const char* name;
    std::string contents;
};

class LoadErrorTest : public StoreTest, public testing::WithParamInterface<LoadErrorCase> {};

// After a failed load the store is empty but usable. The save that follows must succeed and leave
// only the new key, with nothing carried over from the broken text.
TEST_P(LoadErrorTest, EmptyStoreAndTimeStampedLine) {
    writeFile(file, GetParam().contents);
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    expectErrorLines(test::capturedStderr(), "Preferences load error");
    EXPECT_EQ(prefs.getString(PREF_PORT), "");
    EXPECT_EQ(prefs.getString(PREF_THEME), "");

    // The program runs on: the next write replaces the broken file.
    EXPECT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");
}

// The Empty case marks a difference that is easy to lose: a file of zero bytes is a load error
// with a line on stderr, while a file that does not exist is not.
INSTANTIATE_TEST_SUITE_P(Files, LoadErrorTest,
                         testing::Values(LoadErrorCase{"Garbage", "not json at all"},
                                         LoadErrorCase{"ArrayTopLevel", "[{\"Port\":\"/dev/ttyACM0\"}]"},
                                         LoadErrorCase{"StringTopLevel", "\"Port\""},
                                         LoadErrorCase{"Truncated", "{\"Port\":\"/dev/tty"}, LoadErrorCase{"Empty", ""},
                                         LoadErrorCase{"InvalidUtf8", "{\"Port\":\"\xff\"}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, UnreadableFileGivesEmptyStoreAndLine) {
    // Permission bits do not stop root, so the unreadable "file" is a folder.
    std::filesystem::create_directories(file);
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    expectErrorLines(test::capturedStderr(), "Preferences load error");
    EXPECT_EQ(prefs.getString(PREF_PORT), "");
}

// A reader of another program's file: the stored value when there is one,
// otherwise "", and never a folder, a file or a line of its own.
TEST_F(StoreTest, PeekReadsWithoutCreatingWritingOrReporting) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        std::string port;
    };
    const Case cases[] = {{"Missing", nullptr, ""},
                          {"Stored", "{\"Port\":\"/dev/ttyACM1\",\"Theme\":\"Dark\"}\n", "/dev/ttyACM1"},
                          {"NotAString", "{\"Port\":7}", ""},
                          {"Garbage", "not json", ""}};
    for (const Case& c : cases) {
        // Each case starts without the folder, so Missing can show that peekString did not create
        // it, and no case reads what the one before left behind.
        std::filesystem::remove_all(dir.path() / "tarnlink");
        if (c.text != nullptr) writeFile(file, c.text);
        test::captureStderr();
        EXPECT_EQ(Preferences::peekString(file, PREF_PORT), c.port) << c.name;
        EXPECT_EQ(test::capturedStderr(), "") << c.name;
        // The file must still be at its path with the same bytes, also for Garbage: peeking
        // neither repairs nor moves it.
        if (c.text != nullptr) EXPECT_EQ(readFile(file), c.text) << c.name;
        else EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << c.name;
    }
}

}  // namespace
}  // namespace tarnlink
