// The user's folders on Windows: the shell's known folders, and a set,
// absolute XDG variable over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/xdg_folders.h"
#include "posix_env.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

// The XDG variables unset for one test and put back afterwards.
class XdgUnset {
public:
    // Saves and clears in the order of VARS, so saved_[i] belongs to VARS[i]; the destructor
    // relies on that pairing. nullopt records a variable that was not set, so it is removed again
    // and not left empty.
    XdgUnset() {
        for (const char* v : VARS) {
            const char* old = std::getenv(v);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(v);
        }
    }
    ~XdgUnset() {
        for (std::size_t i = 0; i < std::size(VARS); ++i)
            if (saved_[i]) ::setenv(VARS[i], saved_[i]->c_str(), 1);
            else ::unsetenv(VARS[i]);
    }
    // The one list that both the constructor and the destructor walk, so a variable added here is
    // cleared and put back without other changes.
    static constexpr const char* VARS[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};

private:
    std::vector<std::optional<std::string>> saved_;
};

// Read as wide characters, so a user name outside the code page comes through whole. An unset
// variable gives an empty path.
fs::path variable(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? fs::path(v) : fs::path();
}

TEST(XdgFoldersWin32Test, TheShellsKnownFolders) {
    // Must come first: an absolute XDG variable in the environment of the test run would win over
    // the known folders checked below.
    XdgUnset unset;
    // The shell sets these variables from the same known folders.
    EXPECT_EQ(xdgFolder(XdgFolder::Config), variable(L"APPDATA"));
    // State and cache share the local folder, while the configuration goes to the roaming one.
    EXPECT_EQ(xdgFolder(XdgFolder::State), variable(L"LOCALAPPDATA"));
    EXPECT_EQ(xdgFolder(XdgFolder::Cache), variable(L"LOCALAPPDATA"));
    EXPECT_EQ(homeFolder(), variable(L"USERPROFILE"));
    const fs::path pictures = systemPicturesFolder();
    EXPECT_TRUE(pictures.is_absolute()) << pictures;
    EXPECT_EQ(pictures.parent_path(), homeFolder()) << pictures;
    // Guards against a comparison above that passes only because both sides are empty paths, as an
    // empty path is not absolute.
    for (const fs::path& p : {xdgFolder(XdgFolder::Config), xdgFolder(XdgFolder::State), homeFolder()})
        EXPECT_TRUE(p.is_absolute()) << p;
}

TEST(XdgFoldersWin32Test, ASetAbsoluteVariableWins) {
    struct Case {
        const char* name;
        XdgFolder which;
        const char* variable;
        const char* value;
        bool wins;
    };
    // "\\state" has a root but no drive, so it depends on the current drive and Windows does not
    // count it as absolute. It is ignored just like the plain relative "conf".
    const Case cases[] = {
        {"ConfigSet", XdgFolder::Config, "XDG_CONFIG_HOME", "D:\\portable\\config", true},
        {"StateSet", XdgFolder::State, "XDG_STATE_HOME", "D:\\portable\\state", true},
        {"CacheSet", XdgFolder::Cache, "XDG_CACHE_HOME", "D:\\portable\\cache", true},
        {"RelativeIsInvalid", XdgFolder::Config, "XDG_CONFIG_HOME", "conf", false},
        {"DriveRelativeIsInvalid", XdgFolder::State, "XDG_STATE_HOME", "\\state", false},
    };
    for (const Case& c : cases) {
        // Made anew in each round, so the default is read with all three variables unset and the
        // value set below is gone before the next case.
        XdgUnset unset;
        // Has to be read before the variable is set, as it is the answer expected where the value
        // is ignored.
        const fs::path known = xdgFolder(c.which);
        ::setenv(c.variable, c.value, 1);
        EXPECT_EQ(xdgFolder(c.which), c.wins ? fs::path(c.value) : known) << c.name;
    }
}

}  // namespace
}  // namespace tarnlink
