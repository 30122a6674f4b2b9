#pragma once
// The environment variables that change what the launcher does, read once at start-up by the
// composition root (src/app) and handed to the subsystems through `Services`, so no library
// looks at the process environment on its own and tests set them without touching it.

#include <filesystem>
#include <optional>
#include <string>

namespace quenvar {

struct EnvironmentSwitches {
  bool stream_game_logs = false;                   // LAUNCHER_STREAM_GAME_LOGS defined (even empty)
  std::optional<std::string> dlc_api_base;         // QUENVAR_API_BASE_URL as set
  std::optional<std::string> curseforge_api_key;   // CURSEFORGE_API_KEY as set (a secret)
  std::optional<std::string> microsoft_client_id;  // MICROSOFT_AUTH_CLIENT_ID as set (a secret)
  std::optional<std::filesystem::path> appimage;   // APPIMAGE when it is an absolute path
  bool write_launch_preview = false;               // LAUNCHER_WRITE_PREVIEW defined (even empty)
  bool force_install_check = false;                // LAUNCHER_FORCE_INSTALL_CHECK defined (even empty)
  std::optional<std::string> java_home;            // JAVA_HOME as set: the Java search's first place
  std::optional<std::string> path;                 // PATH as set: where the Java search looks for "java"
  std::optional<std::filesystem::path> home;       // the home folder (HOME, else the user database): ~/.jdks
};

}  // namespace quenvar
