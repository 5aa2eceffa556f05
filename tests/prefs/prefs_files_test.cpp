// Folder and file modes, and what a failed write leaves behind.
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;
using test::expectErrorLines;
using test::modeOf;
using test::readFile;
using test::writeFile;

// Names alone, sorted, because directory_iterator gives no fixed order and the failed-write test
// compares the result with a literal list. It throws when `dir` is not a folder.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is the umask under which the store creates its folders and file.
class ModeTest : public testing::TestWithParam<mode_t> {
protected:
    test::ScratchDir dir;
};

// Folders are expected at 0700 and the file at 0666, each less the umask: 0022 gives a 0644 file,
// 0077 a 0600 one. None of the umasks used takes an owner bit, so the folders come out as 0700 in
// every run.
TEST_P(ModeTest, NewFoldersPrivateNewFileFollowsUmask) {
    test::UmaskGuard mask(GetParam());
    const fs::path file = dir.path() / "cfg" / "tarnlink" / "app" / "preferences.json";
    Preferences prefs(file);
    prefs.load();
    // Checked before the first save, so the folders must exist once load() returns, and the
    // missing parents must be as private as the innermost one.
    for (const fs::path& folder : {file.parent_path(), file.parent_path().parent_path(), dir.path() / "cfg"})
        EXPECT_EQ(modeOf(folder), 0700 & ~GetParam()) << folder;

    ASSERT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_EQ(modeOf(file), 0666 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umasks, ModeTest, testing::Values(0022, 0077, 0002, 0));

TEST(ModeKeepTest, ExistingFileKeepsItsMode) {
    test::ScratchDir dir;
    // Under this umask a newly made file would be 0644, which is none of the modes below, so a
    // save that forgot the old file's mode fails in each round.
    test::UmaskGuard mask(0022);
    const fs::path file = dir.path() / "preferences.json";
    // 0444 lets nobody write, yet the save must succeed: renaming a new file over the old one
    // needs write permission on the folder, not on the file.
    for (mode_t mode : {0600, 0640, 0604, 0444}) {
        writeFile(file, "{\"Theme\":\"Dark\"}\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        Preferences prefs(file);
        prefs.load();
        ASSERT_TRUE(prefs.setString(PREF_PORT, "/dev/ttyACM0"));
        EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
        EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
    }
}

// A rename onto the link's own path would put a regular file in its place and leave the target
// stale; the two checks at the end catch one each.
TEST(SymlinkTest, WritesThroughLinkAndKeepsIt) {
    test::ScratchDir dir;
    const fs::path real = dir.path() / "real" / "prefs.json";
    const fs::path link = dir.path() / "preferences.json";
    writeFile(real, "{\"Theme\":\"Dark\"}");
    fs::create_symlink(real, link);
    Preferences prefs(link);
    prefs.load();
    ASSERT_TRUE(prefs.setString(PREF_PORT, "p"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "{\"Port\":\"p\",\"Theme\":\"Dark\"}\n");
}

// A write that fails part-way, as on a full disk, must leave the old file
// whole. Permission bits do not stop root, so the fault is a file size limit.
class FailedWriteTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
        // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with
        // EFBIG, which the store can report.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        writeFile(file, old);
    }
    // Runs after a failed ASSERT too, so the lowered limit never reaches later tests. The limit
    // goes back up before the signal gets its old handler.
    void TearDown() override {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    }
    void limitFileSize(rlim_t bytes) {
        rlimit lim = oldLimit;
        // Only the soft limit drops; the hard one stays, so the old value can be restored without
        // privileges.
        lim.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    }

    test::ScratchDir dir;
    fs::path file = dir.path() / "preferences.json";
    // Larger than the limit set below, which still leaves room for the
    // captured error line (the capture file is limited too).
    const std::string notes = std::string(4096, 'n');
    // Built from `notes`, which must therefore be declared first. Keys are in the sorted, compact
    // form the store writes.
    const std::string old = "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\",\"notes\":\"" + notes + "\"}\n";
    rlimit oldLimit{};
    void (*oldHandler)(int) = SIG_DFL;
};

TEST_F(FailedWriteTest, DiskFullLeavesOldFileWholeAndNoTemp) {
    Preferences prefs(file);
    prefs.load();
    ASSERT_EQ(prefs.getString(PREF_PORT), "/dev/ttyACM0");

    limitFileSize(1024);
    test::captureStderr();
    const bool ok = prefs.setString(PREF_PORT, "/dev/serial/by-id/usb-KOLT-4_0483_A26A-if00");
    const std::string err = test::capturedStderr();
    EXPECT_FALSE(ok);
    expectErrorLines(err, "Failed on saving preferences");

    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}))
        << "no temporary file; the lock beside the file stays";
    // The value stays in memory and a later write, with room again, stores it.
    EXPECT_EQ(prefs.getString(PREF_PORT), "/dev/serial/by-id/usb-KOLT-4_0483_A26A-if00");
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    // Only Theme is set here, yet the file must also gain the Port whose save failed, and keep
    // `notes`, which the test never sets.
    ASSERT_TRUE(prefs.setString(PREF_THEME, "Light"));
    EXPECT_EQ(
        readFile(file),
        "{\"Port\":\"/dev/serial/by-id/usb-KOLT-4_0483_A26A-if00\",\"Theme\":\"Light\",\"notes\":\"" + notes + "\"}\n");
}

struct UnwritableCase {
    const char* name;
    void (*arrange)(const fs::path& dir);  // makes <dir>/x/preferences.json unwritable
};

class UnwritableTest : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableTest, ReportsAndLeavesNoTemp) {
    test::ScratchDir dir;
    const fs::path file = dir.path() / "x" / "preferences.json";
    GetParam().arrange(dir.path());
    Preferences prefs(file);
    // Capturing starts before load(), which meets the same obstacle; the search below therefore
    // accepts other lines around the save's error.
    test::captureStderr();
    prefs.load();
    const bool ok = prefs.setString(PREF_THEME, "Dark");
    const std::string err = test::capturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("Failed on saving preferences: "), std::string::npos) << err;
    EXPECT_EQ(prefs.getString(PREF_THEME), "Dark");
    // Where `x` is a plain file there is nothing to list, and entries() would throw.
    if (fs::is_directory(dir.path() / "x")) {
        for (const std::string& name : entries(dir.path() / "x"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A plain file where a folder is needed stops root as well, which permission bits would not.
INSTANTIATE_TEST_SUITE_P(Faults, UnwritableTest,
                         testing::Values(UnwritableCase{"FolderIsAFile",
                                                        [](const fs::path& d) { writeFile(d / "x", "plain file"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink
