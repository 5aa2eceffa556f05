// `journal` and `trend` print records as they are read: the program's peak
// memory over a journal fifteen times as large is the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace tarnlink::cli {
namespace {

namespace fs = std::filesystem;

struct Peak {
    int status = -1;
    long maxRssKiB = 0;
};

// Runs `program` with `args` and the journal under `state`, its output
// thrown away; its exit status and peak resident memory (which counts this
// process's until the program starts: the journal is made by another).
Peak run(const char* program, const fs::path& state, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_", 0) != 0) env.emplace_back(*e);
    env.push_back("XDG_STATE_HOME=" + state.string());
    env.push_back("XDG_CONFIG_HOME=" + (state / "config").string());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    for (std::string& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    Peak p;
    pid_t pid = 0;
    if (posix_spawn(&pid, a[0], &files, nullptr, a.data(), e.data()) != 0) return p;
    posix_spawn_file_actions_destroy(&files);
    rusage use{};
    int status = 0;
    if (::wait4(pid, &status, 0, &use) != pid) return p;
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.maxRssKiB = use.ru_maxrss;
    return p;
}

TEST(CliStreamTest, JournalAndTrendHoldTheSameMemoryOverAFifteenTimesLargerJournal) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's runtime keeps freed memory: peak memory says nothing then";
#endif
    test::ScratchDir small, large;
    const auto journal = [](const fs::path& state) { return (state / "tarnlink" / "journal").string(); };
    ASSERT_EQ(run(JOURNAL_GEN_PATH, small.path(), {journal(small.path()), "3"}).status, 0);
    ASSERT_EQ(run(JOURNAL_GEN_PATH, large.path(), {journal(large.path()), "45"}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"trend"}, {"trend", "--format", "json"}, {"journal", "--format", "csv"}, {"journal"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
        const Peak a = run(TARNLINK_CLI_PATH, small.path(), args);
        const Peak b = run(TARNLINK_CLI_PATH, large.path(), args);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(b.status, 0);
        // Holding every reading would take some 8 MiB more.
        EXPECT_LT(b.maxRssKiB - a.maxRssKiB, 2 * 1024) << a.maxRssKiB << " KiB, then " << b.maxRssKiB << " KiB";
    }
}

}  // namespace
}  // namespace tarnlink::cli
