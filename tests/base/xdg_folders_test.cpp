// The one rule for the user's folders, over the settings of the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "base/xdg_folders.h"

namespace tarnlink {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets, with nullopt) variables for one test and puts them back.
class EnvGuard {
public:
    // The old value is copied before the change, since setenv may invalidate what getenv returned.
    // A variable that was unset is saved as nullopt, apart from one set to an empty string. The
    // same name may be set more than once.
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard() {
        // Undone last to first, so a name set twice ends with the value it had before the first
        // call. In the other order it would keep the value from between the two calls.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first, it->second->c_str(), 1);
            else ::unsetenv(it->first);
        }
    }

private:
    // Only the pointer to the name is kept, so names must outlive the guard; the tests pass string
    // literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The home folder the password database gives for the real user id, or an empty path when it has
// no entry or no folder.
fs::path passwdHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? fs::path(pw->pw_dir) : fs::path();
}

TEST(XdgFoldersTest, VariableWhenAbsoluteElseHomeElsePasswd) {
    struct Case {
        const char* name;
        XdgFolder which;
        const char* variable;
        std::optional<std::string> value, home;
        std::string expected;  // "<passwd>" stands for the password database's home
    };
    // The value is used only when it is absolute: "conf", "./state" and "" all fall through to the
    // folder under HOME. An unset or empty HOME falls through in turn to the password database.
    // SetNeedsNoHome shows that an absolute value is enough without HOME.
    const Case cases[] = {
        {"ConfigSet", XdgFolder::Config, "XDG_CONFIG_HOME", "/srv/conf", "/home/ann", "/srv/conf"},
        {"StateSet", XdgFolder::State, "XDG_STATE_HOME", "/srv/state", "/home/ann", "/srv/state"},
        {"CacheSet", XdgFolder::Cache, "XDG_CACHE_HOME", "/srv/cache", "/home/ann", "/srv/cache"},
        {"ConfigUnset", XdgFolder::Config, "XDG_CONFIG_HOME", std::nullopt, "/home/ann", "/home/ann/.config"},
        {"StateUnset", XdgFolder::State, "XDG_STATE_HOME", std::nullopt, "/home/ann", "/home/ann/.local/state"},
        {"CacheUnset", XdgFolder::Cache, "XDG_CACHE_HOME", std::nullopt, "/home/ann", "/home/ann/.cache"},
        {"RelativeIsInvalid", XdgFolder::Config, "XDG_CONFIG_HOME", "conf", "/home/ann", "/home/ann/.config"},
        {"DotRelative", XdgFolder::State, "XDG_STATE_HOME", "./state", "/home/ann", "/home/ann/.local/state"},
        {"EmptyIsUnset", XdgFolder::Cache, "XDG_CACHE_HOME", "", "/home/ann", "/home/ann/.cache"},
        {"SetNeedsNoHome", XdgFolder::Cache, "XDG_CACHE_HOME", "/srv/cache", std::nullopt, "/srv/cache"},
        {"NoHomeAsksPasswd", XdgFolder::Config, "XDG_CONFIG_HOME", std::nullopt, std::nullopt, "<passwd>/.config"},
        {"EmptyHomeAsksPasswd", XdgFolder::State, "XDG_STATE_HOME", "rel", "", "<passwd>/.local/state"},
    };
    const fs::path pw = passwdHome();
    for (const Case& c : cases) {
        // One guard for each case, so its changes are undone before the next case starts, also
        // when the case is left by continue.
        EnvGuard env;
        // All three are cleared first, so that settings of the user running the tests cannot reach
        // a case. The case's own variable is then set a second time, which relies on the guard's
        // reverse order.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) env.set(v, std::nullopt);
        env.set(c.variable, c.value);
        env.set("HOME", c.home);
        std::string expected = c.expected;
        if (expected.rfind("<passwd>", 0) == 0) {
            if (pw.empty()) continue;  // a user the password database does not know
            // The slash after the mark is cut off as well: ".config" is joined to the home, while
            // "/.config" is absolute and would replace it.
            expected = (pw / expected.substr(std::string("<passwd>/").size())).string();
        }
        EXPECT_EQ(xdgFolder(c.which), fs::path(expected)) << c.name;
    }
}

TEST(XdgFoldersTest, HomeIsHomeVariableElsePasswd) {
    EnvGuard env;
    env.set("HOME", "/home/bo");
    EXPECT_EQ(homeFolder(), fs::path("/home/bo"));
    // The second change of HOME saves "/home/bo"; the guard puts that back first and the real
    // value after it.
    env.set("HOME", std::nullopt);
    EXPECT_EQ(homeFolder(), passwdHome());
}

}  // namespace
}  // namespace tarnlink
