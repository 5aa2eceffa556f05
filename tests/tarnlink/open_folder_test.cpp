// "Open journal folder": xdg-open is started with the folder and never
// waited for by the caller; without it, or for a folder not made yet, one
// line gives the path instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "recording_sink.h"
#include "scratch_dir.h"
#include "tarnlink/open_folder.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class OpenFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "journal");
        if (const char* p = std::getenv("PATH")) oldPath = p;
    }
    void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
    // An xdg-open on PATH that notes its argument, then takes its time, as a
    // file manager's launcher may, and notes its end.
    void fakeXdgOpen(int status) {
        const fs::path tool = dir / "bin" / "xdg-open";
        std::ofstream(tool) << "#!/bin/sh\necho \"$1\" >" << (dir / "opened").string() << "\n/bin/sleep 1\n: >"
                            << (dir / "ended").string() << "\nexit " << status << "\n";
        ::chmod(tool.c_str(), 0755);
        ::setenv("PATH", (dir / "bin").c_str(), 1);
    }
    std::string opened() {
        std::ifstream in(dir / "opened");
        std::string line;
        std::getline(in, line);
        return line;
    }
    template <class Pred>
    static bool waitFor(Pred pred) {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(10ms))
            if (pred()) return true;
        return false;
    }

    test::ScratchDir scratch;
    fs::path dir = scratch.path();
    std::string oldPath;
};

TEST_F(OpenFolderTest, StartsXdgOpenWithTheFolderAndReturnsAtOnce) {
    fakeXdgOpen(0);
    test::StdoutCapture out;
    openFolder(dir / "journal");
    EXPECT_FALSE(fs::exists(dir / "ended")) << "the caller waited for xdg-open";
    ASSERT_TRUE(waitFor([&] { return opened() == (dir / "journal").string(); })) << opened();
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "ended"); }));
    std::this_thread::sleep_for(100ms);  // its end is seen by the waiting thread
    EXPECT_EQ(out.text(), "");
}

struct Case {
    const char* name;
    bool tool;    // an xdg-open on PATH
    int status;   // its exit status
    bool folder;  // the folder exists
    const char* why;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OpenFolderFails : public OpenFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OpenFolderFails, SaysWhereTheFolderIs) {
    const Case& c = GetParam();
    if (c.tool) fakeXdgOpen(c.status);
    else ::setenv("PATH", (dir / "bin").c_str(), 1);  // nothing there
    const fs::path folder = c.folder ? dir / "journal" : dir / "not-yet";
    test::StdoutCapture out;
    openFolder(folder);
    const std::string want = "Journal folder: " + folder.string() + " (" + c.why + ")\n";
    EXPECT_TRUE(waitFor([&] { return out.text() == want; })) << out.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFolderFails,
                         ::testing::Values(Case{"NoXdgOpen", false, 0, true, "xdg-open is not installed"},
                                           Case{"XdgOpenFails", true, 3, true, "xdg-open could not open it"},
                                           Case{"NoFolderYet", true, 0, false, "nothing has been recorded there yet"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnlink
