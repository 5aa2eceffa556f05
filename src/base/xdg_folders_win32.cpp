// The user's configuration, state, cache and Pictures folders on Windows, as
// the shell knows them.
#include "base/xdg_folders.h"

#include <cstdlib>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library may have set it
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace tarnlink {

namespace fs = std::filesystem;

namespace {

// Empty when the shell does not know the folder (a service's account).
fs::path knownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    fs::path found;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr) found = path;
    CoTaskMemFree(path);
    return found;
}

}  // namespace

fs::path homeFolder() { return knownFolder(FOLDERID_Profile); }

fs::path xdgFolder(XdgFolder which) {
    struct Rule {
        const wchar_t* variable;
        const KNOWNFOLDERID* folder;
    };
    static const Rule RULES[] = {
        {L"XDG_CONFIG_HOME", &FOLDERID_RoamingAppData},
        {L"XDG_STATE_HOME", &FOLDERID_LocalAppData},
        {L"XDG_CACHE_HOME", &FOLDERID_LocalAppData},
    };
    const Rule& rule = RULES[static_cast<int>(which)];
    if (const wchar_t* set = _wgetenv(rule.variable); set != nullptr) {
        const fs::path root(set);
        if (root.is_absolute()) return root;
    }
    return knownFolder(*rule.folder);
}

fs::path systemPicturesFolder() { return knownFolder(FOLDERID_Pictures); }

}  // namespace tarnlink
