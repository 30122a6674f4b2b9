#pragma once
// The launch step that prepares NeoForge and Forge instances: their installer JAR has to run once
// with Java to produce the files the game needs. Existing outputs are only synced onto the
// instance's version files; a version document complete enough to launch is taken as it is;
// otherwise the checked installer is fetched, its libraries pre-downloaded, and it is run.
// It lives in this library, not with the launch's steps, because it needs the launch downloads.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_launcher.h"
#include "vornic-loaders/error.h"
#include "vornic-loaders/installer_run.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch_download.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-core/service_endpoints.h"

namespace vornic::launch {

struct LoaderInstallEnvironment {
  core::ServiceEndpoints endpoints;     // the NeoForge and Forge Mavens, the game's libraries
  LaunchDownloadSetup download;                 // installer and library downloads, other launchers' folders
  platform::ProcessLauncher& launcher;  // runs the installer
  std::chrono::milliseconds installer_timeout = loaders::kInstallerTimeout;
  // The launch's reader, whose parse of the version document the direct-launch check reuses;
  // none: the check reads the document itself.
  JsonDocuments* documents = nullptr;
};

// Acts on NeoForge and Forge instances; every other loader kind succeeds at once. The installer
// is run only when its SHA-1 equals the digest its Maven publishes, checked right before the run;
// without that digest it is not run. Errors are the failed step's text; a stop request ends the
// step with "启动已取消".
loaders::Result<void> ensure_loader_profile_install(const loaders::LocalLaunchConfig& ctx, const std::filesystem::path& java,
                                               const LoaderInstallEnvironment& env, std::stop_token stop);

// Whether the installer's outputs exist (true for any other loader kind): for NeoForge the main
// version JAR, the standard version document and the client JAR; for Forge its version document.
bool neoforge_outputs_ready(const loaders::LocalLaunchConfig& ctx);
bool forge_outputs_ready(const loaders::LocalLaunchConfig& ctx);

// "launcher_profiles.json" in the game root, written only when missing:
// {"profiles":{},"settings":{},"version":3}. Failure: "创建 launcher_profiles.json 失败: {e}".
loaders::Result<void> write_launcher_profiles_stub(const std::filesystem::path& game_root);

// Whether every library of the document whose artifact has a path is present (in the game root's
// "libraries" or another launcher's folder); the first missing one is reported to `log`.
bool direct_launch_libraries_present(const nlohmann::ordered_json& doc, const std::filesystem::path& game_root,
                                     std::span<const std::filesystem::path> external_roots,
                                     std::string_view libraries_base, const LaunchLog& log);

// The installer addresses. NeoForge takes the old "forge" coordinates when the game version,
// compared as plain text, is not above "1.20.1".
std::string neoforge_step_installer_url(const core::ServiceEndpoints& endpoints, std::string_view mc,
                                        std::string_view v);
std::string forge_installer_url(const core::ServiceEndpoints& endpoints, std::string_view mc,
                                std::string_view v);

}  // namespace vornic::launch
