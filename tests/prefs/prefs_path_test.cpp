// Where the file lives, from XDG_CONFIG_HOME and the home folder.
#include <cstdlib>
#include <optional>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "prefs/prefs.h"

namespace tarnlink {
namespace {

// Sets or unsets a variable for one scope.
class EnvGuard {
public:
    // Keeps the name pointer, not a copy, so the name has to outlive the guard, as the string
    // literals used here do.
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied before the change below, since setenv and unsetenv may invalidate what getenv
        // returned. old_ stays empty if the variable was not set, which lets the destructor tell
        // "unset" from "set to an empty string".
        if (const char* v = std::getenv(name)) old_ = v;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at a moment of its own.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// For xdg and home, nullopt means the variable is unset and "" means it is set but empty.
struct PathCase {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // "@" stands for the account's home from the password database
};

class PathTest : public testing::TestWithParam<PathCase> {};

#ifndef __APPLE__
TEST_P(PathTest, DefaultPath) {
    const PathCase& c = GetParam();
    EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
    EnvGuard home("HOME", c.home);
    std::string expected = c.expected;
    // The marker is dropped and the rest kept: "@/.config/x" with a home of /home/u gives
    // "/home/u/.config/x". front() needs a non-empty text, so a case must not leave expected
    // empty.
    if (expected.front() == '@') {
        const passwd* pw = ::getpwuid(::getuid());
        ASSERT_NE(pw, nullptr);
        expected = pw->pw_dir + expected.substr(1);
    }
    EXPECT_EQ(Preferences::defaultPath("org.kolt4.monitor").string(), expected);
}

// An XDG_CONFIG_HOME that is unset, empty or relative ("conf") is passed over for .config under
// the home folder. HOME in turn gives way to the password database when it is unset or empty. A
// trailing slash must not show up doubled in the result.
INSTANTIATE_TEST_SUITE_P(
    Environments, PathTest,
    testing::Values(
        PathCase{"XdgSet", "/x/conf", "/home/u", "/x/conf/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"XdgTrailingSlash", "/x/conf/", "/home/u", "/x/conf/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"XdgUnset", std::nullopt, "/home/u", "/home/u/.config/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"XdgEmpty", "", "/home/u", "/home/u/.config/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"XdgRelative", "conf", "/home/u", "/home/u/.config/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"HomeUnset", std::nullopt, std::nullopt, "@/.config/tarnlink/org.kolt4.monitor/preferences.json"},
        PathCase{"HomeEmpty", std::nullopt, "", "@/.config/tarnlink/org.kolt4.monitor/preferences.json"}),
    [](const auto& info) { return std::string(info.param.name); });
#else
TEST(PathTest, DefaultPathUnderLibraryPreferences) {
    EnvGuard home("HOME", "/Users/u");
    EXPECT_EQ(Preferences::defaultPath("org.kolt4.monitor").string(),
              "/Users/u/Library/Preferences/tarnlink/org.kolt4.monitor/preferences.json");
}
#endif

}  // namespace
}  // namespace tarnlink
