// Preferences files that are not what they should be: a link to a device, a
// FIFO, a huge file, a folder, bad JSON. Each gives one plain line, an empty
// store and a working program; the next save keeps the file under a dated
// name and writes a fresh one.
#include <regex>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "prefs/store_read.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

struct BrokenCase {
    const char* name;
    void (*arrange)(const fs::path& file);
    std::string cause;                    // what the line says after the file's name
    bool (*isOriginal)(const fs::path&);  // the kept file is the one arranged
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* GARBAGE = "{\n  \"Port\": x}\n";

const BrokenCase CASES[] = {
#ifndef _WIN32  // no devices, FIFOs or (without privileges) symbolic links among Windows' files
    {"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
     "is not a regular file but a character device",
     [](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/zero"; }},
    {"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "is not a regular file but a FIFO",
     [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
#endif
    {"Huge",
     [](const fs::path& f) {
         writeFile(f, "{\"Port\":\"/dev/ttyACM0\"}");
         fs::resize_file(f, 200 << 20);  // sparse: costs no disk
     },
     "is larger than 1 MiB (209715200 bytes)", [](const fs::path& p) { return fs::file_size(p) == 200u << 20; }},
    {"Garbage", [](const fs::path& f) { writeFile(f, GARBAGE); }, "is not valid JSON (line 2, column 11)",
     [](const fs::path& p) { return readFile(p) == GARBAGE; }},
    {"Folder", [](const fs::path& f) { fs::create_directories(f / "inner"); }, "is not a regular file but a folder",
     [](const fs::path& p) { return fs::is_directory(p / "inner"); }},
    {"Array", [](const fs::path& f) { writeFile(f, "[\"/dev/ttyACM0\"]"); }, "holds a JSON array, not an object",
     [](const fs::path& p) { return readFile(p) == "[\"/dev/ttyACM0\"]"; }},
    {"Empty", [](const fs::path& f) { writeFile(f, ""); }, "is empty",
     [](const fs::path& p) { return fs::is_regular_file(p) && fs::file_size(p) == 0; }},
};

class BrokenFileTest : public testing::TestWithParam<BrokenCase> {
protected:
    void SetUp() override {
        fs::create_directories(file.parent_path());
        GetParam().arrange(file);
    }
    std::vector<fs::path> asides() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            if (e.path().filename().string().starts_with("preferences.json.broken-")) found.push_back(e.path());
        return found;
    }

    test::ScratchDir dir;
    fs::path file = dir.path() / "tarnlink" / APP_ID / "preferences.json";
};

TEST_P(BrokenFileTest, OneLineThenKeptAsideAndAFreshFile) {
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    const std::string loadLines = test::capturedStderr();
    EXPECT_EQ(prefs.getString(PREF_PORT), "");

    // "<time stamp> Preferences load error: <file> <cause>; ... kept as <name> ..."
    const std::regex shape("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d Preferences load error: " +
                           std::regex_replace(file.string(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                           " [^\n]*kept as (preferences\\.json\\.broken-\\d{8}-\\d{6})[^\n]*\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(loadLines, m, shape)) << loadLines;
    EXPECT_NE(loadLines.find(file.string() + " " + GetParam().cause + ";"), std::string::npos) << loadLines;
    EXPECT_EQ(loadLines.find("json.exception"), std::string::npos) << loadLines;
    EXPECT_TRUE(asides().empty()) << "set aside before any save";

    test::captureStderr();
    EXPECT_TRUE(prefs.setString(PREF_THEME, "Dark"));
    EXPECT_EQ(test::capturedStderr(), "") << "the load's line already said it";
    EXPECT_EQ(readFile(file), "{\"Theme\":\"Dark\"}\n");
    const fs::path kept = file.parent_path() / m[1].str();
    EXPECT_EQ(asides(), std::vector<fs::path>{kept});
    EXPECT_TRUE(GetParam().isOriginal(kept));
}

// A reader of the window's file (tarnlink-cli) applies the same rules, says
// why in its own words and touches nothing.
TEST_P(BrokenFileTest, PeekGivesTheProblemAndTouchesNothing) {
    test::captureStderr();
    const Preferences::Peeked peeked = Preferences::peek(file, PREF_PORT);
    EXPECT_EQ(test::capturedStderr(), "");
    EXPECT_EQ(peeked.value, "");
    EXPECT_EQ(peeked.problem, file.string() + " " + GetParam().cause);
    EXPECT_TRUE(GetParam().isOriginal(file));
    EXPECT_TRUE(asides().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFileTest, testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The dated name is taken (two saves in one second, or an old copy): the
// next free name is used and said, nothing is replaced.
TEST(BrokenFileNameTest, ATakenNameIsNeverReplaced) {
    test::ScratchDir dir;
    const fs::path file = dir.path() / "preferences.json";
    writeFile(file, GARBAGE);
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    const std::string line = test::capturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("preferences\\.json\\.broken-\\d{8}-\\d{6}"))) << line;
    const fs::path announced = dir.path() / m.str();
    writeFile(announced, "an older copy");

    test::captureStderr();
    EXPECT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
    const std::string saveLine = test::capturedStderr();
    EXPECT_EQ(readFile(announced), "an older copy");
    const fs::path second = fs::path(announced) += "-2";
    EXPECT_EQ(readFile(second), GARBAGE);
    EXPECT_NE(saveLine.find("kept it as " + second.filename().string()), std::string::npos) << saveLine;
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");
}

// A file that another instance mended between the load and the save is
// merged as usual, not set aside.
TEST(BrokenFileNameTest, MendedMeanwhileIsMergedNotSetAside) {
    test::ScratchDir dir;
    const fs::path file = dir.path() / "preferences.json";
    writeFile(file, GARBAGE);
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    test::capturedStderr();
    writeFile(file, "{\"Port\":\"/dev/ttyACM1\"}\n");
    EXPECT_TRUE(prefs.setString(PREF_THEME, "Light"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM1\",\"Theme\":\"Light\"}\n");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("preferences.json.broken-")) << e.path();
}

TEST(LineAndColumnTest, CountsFromOne) {
    struct Case {
        std::string text;
        std::size_t byte;
        const char* where;
    };
    for (const Case& c : {Case{"x", 1, "line 1, column 1"}, Case{"{\"a\":x}", 6, "line 1, column 6"},
                          Case{"{\n  \"Port\": x}", 13, "line 2, column 11"}, Case{"{\n", 3, "line 2, column 1"},
                          Case{"", 1, "line 1, column 1"}})
        EXPECT_EQ(prefs_detail::lineAndColumn(c.text, c.byte), c.where) << c.text;
}

}  // namespace
}  // namespace tarnlink
