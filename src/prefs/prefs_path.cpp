// Where the preferences file lives for an application.
#include "prefs/prefs.h"

#include "base/xdg_folders.h"

namespace tarnlink {

namespace fs = std::filesystem;

fs::path Preferences::defaultPath(const std::string& appId) {
#ifdef __APPLE__
    fs::path root = homeFolder() / "Library" / "Preferences";
#else
    fs::path root = xdgFolder(XdgFolder::Config);
#endif
    return root / PREFS_ROOT_FOLDER / appId / "preferences.json";
}

}  // namespace tarnlink
