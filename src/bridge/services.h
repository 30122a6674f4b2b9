#pragma once
// The real objects of one running launcher, made once by the composition root (src/app) and
// handed to every subsystem's register_commands. Tests build their own, with fakes where needed.
// Every member outlives the command table that was filled with it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/clock.h"
#include "platform/game_process.h"
#include "platform/log_sink.h"
#include "platform/path_locks.h"
#include "platform/process_launcher.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-java/java_path_cache.h"
#include "vornic-java/runtime_discovery.h"
#include "src/bridge/environment_switches.h"
#include "src/bridge/library_roots.h"

namespace quenvar {

// Made in src/config, which builds on the bridge; the bridge only holds the reference.
class ConfigStore;

// Hands a folder or a web address to the desktop's default handler; fails with the user's text.
using FolderOpener = std::function<tl::expected<void, std::string>(const std::filesystem::path&)>;
using WebPageOpener = std::function<tl::expected<void, std::string>(std::string_view address)>;
// Starts a program that outlives the launcher (the updater); yields its process id.
using DetachedSpawner = std::function<vornic::platform::Result<int>(const vornic::platform::ProcessSpec&)>;
// Starts the game with its output piped back to the launcher, which watches it until it ends.
using GameStarter =
    std::function<vornic::platform::Result<vornic::platform::GameProcess>(const vornic::platform::GameProcessSpec&)>;

// Writes text as it came, without escaping or line breaks of its own.
using RawOutput = std::function<void(std::string_view text)>;

// An open-file dialog for one existing file, titled `title`. `filter_name` and `extensions`
// (without dots) limit what is shown; no extensions shows every file. Yields the chosen path, none
// when cancelled, or the text of a dialog that could not be shown.
struct FileDialogRequest {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;
};
using FileChooser =
    std::function<tl::expected<std::optional<std::string>, std::string>(const FileDialogRequest& request)>;

struct Services {
  vornic::core::ServiceEndpoints endpoints;       // every remote service the launcher talks to
  const vornic::core::HttpClient& http;           // general requests
  const vornic::core::HttpClient& downloads;      // launch downloads (launch URL policy applied)
  vornic::platform::ProcessLauncher& processes;   // Java probes, installers, the game
  const vornic::platform::Clock& clock;
  vornic::java::JavaPathCache& java_paths;        // Java chosen per major, for the process's life
  LibraryRoots external_library_roots;           // other launchers' library folders, on first use
  vornic::platform::LogSink log;                  // the launcher's log lines, on standard output
  vornic::platform::LogSink errors;               // the few lines meant for standard error
  FolderOpener open_folder;
  WebPageOpener open_web_page;
  DetachedSpawner spawn_detached;
  // One lock per instance folder: installs, updates, repairs and DLC changes of one instance
  // never interleave.
  vornic::platform::PathLocks& instance_locks;
  FileChooser choose_file;  // the desktop's native dialog; empty where there is no window
  const vornic::core::HttpClient& dlc_api;        // DLC lists of the launcher's web API
  const vornic::core::HttpClient& pack_archives;  // whole pack archives and DLC packages
  ConfigStore& config;                            // "config.json": every load and save goes through it
  const vornic::core::HttpClient& modrinth_files;    // files of Modrinth packs
  const vornic::core::HttpClient& curseforge_files;  // files of CurseForge packs (never sees the key)
  const vornic::core::HttpClient& curseforge_api;    // the CurseForge API at endpoints.curseforge_api
  const vornic::core::HttpClient& pack_repair;       // new downloads of a pack's failed files
  const vornic::core::HttpClient& launcher_update;   // the new launcher executable
  const vornic::core::HttpClient& remote_json;       // JSON documents the page asks for by address
  GameStarter start_game;
  int process_id;  // this launcher's; the updater copy waits for it to end
  RawOutput game_output_echo;  // standard output, for the game's output when its echo is asked for
  EnvironmentSwitches environment{};              // the switches read once at start-up
  // Folders whose sub-folders are the machine's Java homes; a test tool hides them.
  std::vector<std::filesystem::path> java_install_roots = vornic::java::usual_java_install_roots();
};

}  // namespace quenvar
