#pragma once
// The environment of every process the launcher starts for others: the game, the loader
// installers, the Java probe, the curl fallback and the browser or file manager. They get ours
// without the launcher's own keys. The launcher's own restart and its updater helper are the
// launcher itself and keep the whole environment (the restarted launcher reads its keys there).

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace vornic::core {

// The variables no child sees: the launcher's service keys.
inline constexpr std::array<std::string_view, 2> kLauncherOnlyVariables = {"CURSEFORGE_API_KEY",
                                                                           "MICROSOFT_AUTH_CLIENT_ID"};

// Our environment, as it is now, without kLauncherOnlyVariables.
std::map<std::string, std::string> child_environment();

}  // namespace vornic::core
