// A preferences file under a folder whose name the Windows code page cannot
// hold (a user profile such as "Jürgen"): it is made, replaced and set aside
// there, and every line names it in UTF-8.
#include <gtest/gtest.h>

#include "base/path_text.h"
#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

TEST(PrefsNamesWin32Test, AFolderBeyondTheCodePageIsUsedAndNamedInUtf8) {
    test::ScratchDir dir;
    const std::string profile = "J\xC3\xBCrgen \xE2\x98\x83 \xE6\xB8\xA9";
    const fs::path file = dir.path() / pathFromText(profile) / "tarnlink" / "org.kolt4.monitor" / "preferences.json";
    {
        Preferences prefs(file);
        prefs.load();
        EXPECT_TRUE(prefs.setString(PREF_PORT, "COM3"));
    }
    EXPECT_EQ(test::readFile(file), "{\"Port\":\"COM3\"}\n");

    test::writeFile(file, "{ not json");
    Preferences prefs(file);
    test::captureStderr();
    prefs.load();
    const std::string line = test::capturedStderr();
    EXPECT_NE(line.find(pathText(file)), std::string::npos) << line;
    EXPECT_NE(line.find(profile), std::string::npos) << line;
    EXPECT_TRUE(prefs.setString(PREF_PORT, "COM4"));
    EXPECT_EQ(test::readFile(file), "{\"Port\":\"COM4\"}\n");
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        aside += pathText(e.path().filename()).starts_with("preferences.json.broken-");
    EXPECT_EQ(aside, 1u) << "the broken file is kept beside";
}

}  // namespace
}  // namespace tarnlink
