// The user's folders for configuration, state and cache, by one rule for
// every program and file:
//
//   - $XDG_CONFIG_HOME, $XDG_STATE_HOME or $XDG_CACHE_HOME when it is set and
//     absolute (a relative one is invalid by the XDG base-directory rules and
//     would make the place depend on the working folder);
//   - else the home folder's .config, .local/state or .cache;
//   - the home folder is $HOME when it is set and not empty, else the home
//     the password database gives the user; when neither knows, the folder
//     is the relative default itself (".config", ...).
//
// On Windows a set, absolute variable wins too (a portable install, the
// tests); else configuration goes in the roaming application data
// (%APPDATA%), state and cache in the local one (%LOCALAPPDATA%), and the
// home folder is the user's profile, as the shell knows them
// (SHGetKnownFolderPath).
#pragma once

#include <filesystem>

namespace tarnlink {

enum class XdgFolder { Config, State, Cache };

// The home folder by the rule above; empty when neither $HOME nor the
// password database knows it.
std::filesystem::path homeFolder();

std::filesystem::path xdgFolder(XdgFolder which);

// The Pictures folder the system keeps for the user, where exports go
// (Windows' FOLDERID_Pictures); empty where the system keeps none of its own
// (elsewhere the window asks xdg-user-dir).
std::filesystem::path systemPicturesFolder();

}  // namespace tarnlink
