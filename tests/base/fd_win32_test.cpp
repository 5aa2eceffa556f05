// Descriptors on Windows: the exclusive lock between two handles and the
// readers beside it, a file open here renamed and removed by another, the
// errors as errno values with the system's text, names beyond the code page.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>

#include <fcntl.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "base/fd.h"
#include "base/path_text.h"
#include "base/win32_error.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

// Exercises the descriptor functions on Windows, where they have to behave as on POSIX: results
// are errno values, and an open file can be locked, appended to, cut, renamed and removed. Each
// test gets its own scratch folder. The lock test uses separate handles on one file to stand for
// two instances and a reader. The last tests cover the mapping from system errors to errno, the
// message text, and file names passed as UTF-8.
class FdWin32Test : public testing::Test {
protected:
    test::ScratchDir dir;
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // their declaration.
    fs::path file = dir.path() / "2026-12-15.jsonl";
};

TEST_F(FdWin32Test, ALockRefusesAnotherHandleButNoReader) {
    test::writeFile(file, "one line\n");
    Fd first(file, O_RDWR | O_APPEND);
    const Fd second(file, O_RDWR | O_APPEND);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The order matters from here on: first holds the lock while second is refused and the reader
    // reads, then the lock changes hands twice, once by unlocking and once by closing.
    ASSERT_EQ(tryLockFile(first.get()), 0);
    EXPECT_EQ(tryLockFile(second.get()), EWOULDBLOCK) << "a second instance is refused";

    // The lock lies past the data: the file still reads and appends.
    const Fd reader(file, O_RDONLY);
    std::string text;
    EXPECT_EQ(readAll(reader.get(), text, 1024), 0);
    EXPECT_EQ(text, "one line\n");
    char at[4] = {};
    // Four bytes from offset 4 of "one line\n" are "line".
    EXPECT_TRUE(readAt(reader.get(), 4, 4, at));
    EXPECT_EQ(std::string(at, 4), "line");
    EXPECT_EQ(writeAll(first.get(), "two\n"), 0);

    unlockFile(first.get());
    EXPECT_EQ(tryLockFile(second.get()), 0) << "taken once the first lets go";
    unlockFile(second.get());
    ASSERT_EQ(tryLockFile(first.get()), 0);
    // Assigning an empty Fd closes the old handle with no unlockFile before it, so an owner that
    // just goes away does not leave the file locked.
    first = Fd();
    EXPECT_EQ(tryLockFile(second.get()), 0) << "closing releases it";
    EXPECT_EQ(test::readFile(file), "one line\ntwo\n");
}

TEST_F(FdWin32Test, AppendsLandAtTheEndAndTheFileCutsBack) {
    test::writeFile(file, "abc");
    const Fd fd(file, O_RDWR | O_APPEND);
    ASSERT_TRUE(fd);
    EXPECT_EQ(writeAll(fd.get(), "defg"), 0);
    std::uint64_t size = 0;
    ASSERT_EQ(fileSize(fd.get(), size), 0);
    EXPECT_EQ(size, 7u);
    // After the append the position is at the new end, 3 + 4 = 7.
    EXPECT_EQ(filePosition(fd.get()), 7);
    // Takes the appended part out again, as a caller does after a write that failed part-way.
    EXPECT_EQ(truncateFile(fd.get(), 3), 0);
    EXPECT_EQ(syncData(fd.get()), 0);
    EXPECT_EQ(test::readFile(file), "abc");
}

TEST_F(FdWin32Test, AnOpenFileIsRenamedAndRemovedByOthers) {
    test::writeFile(file, "kept");
    // Windows refuses to rename or delete an open file unless it was opened with delete sharing,
    // so the steps below succeed only if Fd asks for that.
    const Fd fd(file, O_RDONLY);
    ASSERT_TRUE(fd);
    std::error_code ec;
    fs::rename(file, dir.path() / "moved", ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::remove(dir.path() / "moved", ec);
    EXPECT_FALSE(ec) << ec.message();
}

TEST_F(FdWin32Test, FailuresAreErrnoValuesWithTheSystemsText) {
    // Cleared so that a value left by an earlier call cannot pass for the one expected here.
    errno = 0;
    EXPECT_FALSE(Fd(dir.path() / "missing", O_RDONLY));
    EXPECT_EQ(errno, ENOENT);
    test::writeFile(file, "");
    EXPECT_FALSE(Fd(file, O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_EQ(errno, EEXIST);
    // makeFolder returns its error, unlike the Fd constructor, which leaves it in errno.
    EXPECT_EQ(makeFolder(dir.path(), 0700), EEXIST);

    struct Case {
        DWORD error;
        int expected;
    };
    // Several system codes share one errno: both not-found codes give ENOENT and both disk-full
    // codes ENOSPC. ERROR_NOT_SUPPORTED comes out as EIO.
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, EACCES},    {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_SHARING_VIOLATION, EBUSY}, {ERROR_DISK_FULL, ENOSPC},      {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_ALREADY_EXISTS, EEXIST},   {ERROR_INVALID_HANDLE, EBADF},  {ERROR_NOT_SUPPORTED, EIO},
    };
    for (const Case& c : cases) EXPECT_EQ(errnoOfWin32(c.error), c.expected) << c.error;
    // The system's own words ("The system cannot find the file specified"),
    // not the number.
    std::string text = win32Message(ERROR_FILE_NOT_FOUND);
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    // System messages end in a line break, which has to be gone for the text to fit inside a line.
    EXPECT_NE(text.back(), '\n');
    // Lower case makes the search independent of capitals. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find("file"), std::string::npos) << text;
    // 0xDEAD is 57005; with no system text for a code, the number in decimal is shown instead.
    EXPECT_EQ(win32Message(0xDEADu), "Windows error 57005");
}

TEST_F(FdWin32Test, NamesBeyondTheCodePageRoundTripAsUtf8) {
    // The literal is split before the "e", which would otherwise be read as one more digit of the
    // hex escape.
    const std::string name =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x98\x83 \xE6\xB8\xA9\xE5\xBA\xA6.json";
    const fs::path path = dir.path() / pathFromText(name);
    EXPECT_EQ(pathText(path.filename()), name);
    {
        const Fd fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_TRUE(fd) << errno;
        EXPECT_EQ(writeAll(fd.get(), "{}"), 0);
    }
    EXPECT_TRUE(fs::exists(path));
    // Reads the name back from the folder itself, where this file is the only entry, so a name
    // mangled on creation would show.
    EXPECT_EQ(pathText(fs::directory_iterator(dir.path())->path().filename()), name);
}

}  // namespace
}  // namespace tarnlink
