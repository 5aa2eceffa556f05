// Values that are not valid UTF-8 (a port path of any bytes): kept exactly
// across a save and a load, their text readable beside them, and files
// without the bytes key, or whose text another writer changed, read as before.
#include <gtest/gtest.h>

#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

using test::readFile;
using test::writeFile;

class BytesTest : public testing::Test {
protected:
    test::ScratchDir dir;
    std::filesystem::path file = dir.path() / "preferences.json";

    std::string reread(const std::string& key) {
        Preferences again(file);
        again.load();
        return again.getString(key);
    }
};

struct RoundTrip {
    const char* name;
    std::string port;  // what is set
    std::string file;  // the file written for it
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public BytesTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, IsReadBackExactlyAfterARestart) {
    const RoundTrip& c = GetParam();
    Preferences prefs(file);
    prefs.load();
    ASSERT_TRUE(prefs.setString(PREF_PORT, c.port));
    EXPECT_EQ(prefs.getString(PREF_PORT), c.port);
    EXPECT_EQ(readFile(file), c.file);
    EXPECT_EQ(reread(PREF_PORT), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundTripTest,
    testing::Values(RoundTrip{"Ascii", "/dev/ttyACM0", "{\"Port\":\"/dev/ttyACM0\"}\n"},
                    RoundTrip{"ValidUtf8", "/tmp/k\xC3\xB6lt", "{\"Port\":\"/tmp/k\xC3\xB6lt\"}\n"},
                    RoundTrip{"LoneByte",
                              "/tmp/k\xFF"
                              "4",
                              "{\"Port\":\"/tmp/k\xEF\xBF\xBD"
                              "4\",\"PortBytes\":\"2f746d702f6bff34\"}\n"},
                    // Each byte that starts no valid character is one U+FFFD.
                    RoundTrip{"CutCharacter", "/tmp/\xC3",
                              "{\"Port\":\"/tmp/\xEF\xBF\xBD\",\"PortBytes\":\"2f746d702fc3\"}\n"},
                    RoundTrip{"Overlong", "/tmp/\xC0\xAF",
                              "{\"Port\":\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\",\"PortBytes\":\"2f746d702fc0af\"}\n"},
                    RoundTrip{"Surrogate", "/\xED\xA0\x80",
                              "{\"Port\":\"/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"PortBytes\":\"2feda080\"}\n"},
                    // A byte that would stand for itself in an escape scheme stays itself.
                    RoundTrip{"ReplacementCharacterItself", "/tmp/\xEF\xBF\xBD\xFF",
                              "{\"Port\":\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\",\"PortBytes\":\"2f746d702fefbfbdff\"}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A valid path set after one that was not leaves no bytes key behind.
TEST_F(BytesTest, AValidValueTakesTheBytesKeyOut) {
    Preferences prefs(file);
    prefs.load();
    ASSERT_TRUE(prefs.setString(PREF_PORT, "/tmp/k\xFF"));
    ASSERT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");
    EXPECT_EQ(reread(PREF_PORT), "/dev/ttyACM0");
}

struct OldFile {
    const char* name;
    std::string contents;
    std::string port;
};

void PrintTo(const OldFile& c, std::ostream* os) { *os << c.name; }

class OldFileTest : public BytesTest, public testing::WithParamInterface<OldFile> {};

// Files written before the bytes key, or by a writer that knows none (it
// changed the text and left the bytes), read by their text.
TEST_P(OldFileTest, ReadsByItsText) {
    const OldFile& c = GetParam();
    writeFile(file, c.contents);
    EXPECT_EQ(reread(PREF_PORT), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OldFileTest,
    testing::Values(OldFile{"NoBytesKey", "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}", "/dev/ttyACM0"},
                    OldFile{"ReplacedWithoutBytes", "{\"Port\":\"/tmp/k\\ufffd4\"}",
                            "/tmp/k\xEF\xBF\xBD"
                            "4"},
                    OldFile{"TextChangedSince", "{\"Port\":\"/dev/ttyACM1\",\"PortBytes\":\"2f746d702f6bff34\"}",
                            "/dev/ttyACM1"},
                    OldFile{"BytesNotHex", "{\"Port\":\"/tmp/k\\ufffd4\",\"PortBytes\":\"2f746d702f6bfg34\"}",
                            "/tmp/k\xEF\xBF\xBD"
                            "4"},
                    OldFile{"BytesNotAString", "{\"Port\":\"/tmp/k\\ufffd4\",\"PortBytes\":7}",
                            "/tmp/k\xEF\xBF\xBD"
                            "4"},
                    OldFile{"EscapedText", "{\"Port\":\"/tmp/k\\ufffd4\",\"PortBytes\":\"2F746D702F6BFF34\"}",
                            "/tmp/k\xFF"
                            "4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two stores on one file: a path this one set is kept whole beside the
// other's keys, and the other's later valid path takes the bytes key out.
TEST_F(BytesTest, ASecondStoreKeepsAndReplacesTheBytes) {
    Preferences a(file), b(file);
    a.load();
    b.load();
    ASSERT_TRUE(a.setString(PREF_PORT, "/tmp/k\xFF"));
    ASSERT_TRUE(b.setString(PREF_THEME, "Dark"));
    EXPECT_EQ(reread(PREF_PORT), "/tmp/k\xFF");
    EXPECT_EQ(reread(PREF_THEME), "Dark");
    ASSERT_TRUE(b.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
}

}  // namespace
}  // namespace tarnlink
