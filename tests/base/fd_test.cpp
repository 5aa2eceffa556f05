// Whole reads and writes through the descriptor's owner: past one chunk,
// bounded, short files, a full disk and read errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/fd.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

// Drives readAll, readAt, writeAll and the owner Fd on real files in a scratch folder. The fixture
// writes files with a repeating byte pattern, and expected() computes any stretch of that pattern,
// so contents are compared without reading the file a second way. Sizes near 70000 are there to
// take more than one chunk. Failures come from the system itself: a directory, /dev/full, a file
// size limit and a descriptor of -1.
class FdTest : public testing::Test {
protected:
    test::ScratchDir dir;

    // A file of n bytes counting 0..250 round, so a byte out of place shows.
    std::filesystem::path fileOf(std::size_t n) {
        std::string text(n, '\0');
        // The period 251 does not divide a power of two, so a block put in the wrong place changes
        // the bytes: a shift of 4096 moves the pattern by 80.
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i % 251);
        const auto path = dir.path() / "data";
        test::writeFile(path, text);
        return path;
    }
    // The n bytes that fileOf's pattern has from offset from on; from 3000 the first byte is 3000
    // % 251 = 239.
    static std::string expected(std::size_t from, std::size_t n) {
        std::string text(n, '\0');
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>((from + i) % 251);
        return text;
    }
};

TEST_F(FdTest, ReadAllTakesTheWholeFileOrStopsAtTheBound) {
    struct Case {
        const char* name;
        std::size_t size, most, got;
    };
    const Case cases[] = {
        {"Empty", 0, 100, 0},
        {"Small", 10, 100, 10},
        {"SeveralChunks", 70000, 1 << 20, 70000},
        {"ExactlyTheBound", 5000, 5000, 5000},
        {"PastTheBound", 70000, 40000, 40000},
        {"NothingAllowed", 10, 0, 0},
    };
    for (const Case& c : cases) {
        const Fd fd(fileOf(c.size), O_RDONLY);
        ASSERT_TRUE(fd) << c.name;
        // The text already there must survive: readAll appends, and its bound counts only the
        // bytes it reads, not these five.
        std::string out = "kept:";
        EXPECT_EQ(readAll(fd.get(), out, c.most), 0) << c.name;
        EXPECT_EQ(out, "kept:" + expected(0, c.got)) << c.name;
    }
}

TEST_F(FdTest, ReadAllReturnsTheErrorOfAFailedRead) {
    // A directory opens for reading but cannot be read, so the error comes from the read and not
    // from the open.
    const Fd folder(dir.path(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder);
    std::string out;
    EXPECT_EQ(readAll(folder.get(), out, 100), EISDIR);
}

TEST_F(FdTest, ReadAtTakesAllOrSaysTheFileIsShorter) {
    const Fd fd(fileOf(70000), O_RDONLY);
    ASSERT_TRUE(fd);
    std::string out(66000, 'x');
    // 3000 + 66000 = 69000 lies inside the 70000 bytes, so the full count has to arrive.
    ASSERT_TRUE(readAt(fd.get(), 3000, out.size(), out.data()));
    EXPECT_EQ(out, expected(3000, out.size()));
    // Only 4 bytes are left after offset 69996, so asking for 8 fails instead of giving a short
    // result.
    char past[8];
    EXPECT_FALSE(readAt(fd.get(), 69996, sizeof past, past)) << "cut shorter than asked";
    EXPECT_FALSE(readAt(-1, 0, 1, past));
}

TEST_F(FdTest, WriteAllWritesEverythingOrSaysWhyAndHowMuch) {
    const std::string data = expected(0, 70000);
    {
        const Fd fd(dir.path() / "out", O_WRONLY | O_CREAT | O_EXCL);
        ASSERT_TRUE(fd);
        // Starts at a wrong value, so the checks also show that writeAll sets the count itself,
        // here and in the failing case below.
        std::size_t written = 1;
        EXPECT_EQ(writeAll(fd.get(), data, &written), 0);
        EXPECT_EQ(written, data.size());
        EXPECT_EQ(writeAll(fd.get(), ""), 0);
    }
    EXPECT_EQ(test::readFile(dir.path() / "out"), data);

    // Each write to this Linux device fails with ENOSPC; where it cannot be opened the check is
    // skipped.
    const Fd full("/dev/full", O_WRONLY);
    if (full) {
        std::size_t written = 1;
        EXPECT_EQ(writeAll(full.get(), data, &written), ENOSPC);
        EXPECT_EQ(written, 0U);
    }

#ifndef _WIN32  // (no file size limit on Windows)
    // A disk that fills part-way, as a file size limit: the part that went
    // in is told, for the caller to take out again.
    const Fd part(dir.path() / "part", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_TRUE(part);
    std::size_t written = 0;
    int error = 0;
    {
        // The limit lives only in this inner block, so it covers the write and not the checks
        // after it.
        const test::FileSizeLimit limit(50000);
        error = writeAll(part.get(), data, &written);
    }
    EXPECT_EQ(error, EFBIG);
    // 50000 of the 70000 bytes went in before the error, and the count is reported although the
    // call failed.
    EXPECT_EQ(written, 50000U);
#endif
}

TEST_F(FdTest, OwnerClosesOnceAndHandsOver) {
    Fd a(fileOf(1), O_RDONLY);
    // The bare number is kept to ask the system about it once no owner is left. Nothing may open a
    // descriptor before that question, as the number could be given out again.
    const int raw = a.get();
    ASSERT_GE(raw, 0);
    // Moving hands over the same descriptor number and leaves the source empty, so only one owner
    // is left to close it.
    Fd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    { const Fd gone(std::move(b)); }
#ifdef _WIN32
    EXPECT_EQ(_get_osfhandle(raw), -1) << "closed with its last owner";
#else
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed with its last owner";
#endif
    EXPECT_EQ(Fd(dir.path() / "missing", O_RDONLY).get(), -1);
}

}  // namespace
}  // namespace tarnlink
