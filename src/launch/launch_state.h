#pragma once
// The state of one launch that its steps hand on to each other: what the instance is, the warm
// flags, Java, the player, the parsed version document, the metadata, the argument list and what
// the launch holds (the instance lock, the started game).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "platform/game_process.h"
#include "platform/path_locks.h"
#include "src/launch/launch_request.h"
#include "src/launch/parsed_version_document.h"
#include "vornic-launch/launch/warm_start.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_arguments.h"
#include "vornic-launch/launch_download.h"
#include "vornic-loaders/local_launch_config.h"
#include "vornic-loaders/version.h"

namespace quenvar::launch {

struct LaunchState {
  LaunchState(const LaunchEnvironment& e, LaunchRequest& r, std::stop_token s) : env(e), request(r), stop(std::move(s)) {}

  const LaunchEnvironment& env;
  LaunchRequest& request;
  std::stop_token stop;
  std::filesystem::path instance_dir;
  std::filesystem::path launch_roots;
  vornic::loaders::LocalLaunchConfig config;
  vornic::launch::WarmFlags warm;
  // Every JSON document the launch reads, each parsed once; the version document among them.
  vornic::launch::JsonDocuments documents;
  // As the instance was found (after the alias copy), and read again after the loader sync.
  ParsedVersionDocument document;
  std::uint8_t java_major = 8;
  std::filesystem::path java;
  vornic::launch::LaunchProfile profile;
  std::optional<vornic::loaders::Version> version;
  // The metadata as the loader layer gave it, before the Forge overlay: what is kept for a later
  // launch without the services, which applies the overlay itself.
  std::optional<vornic::loaders::Version> kept_version;
  // Libraries whose rules refuse them on this host, by name; the class path leaves them out.
  std::set<std::string> excluded_libraries;
  // Set by the install scan when every game file is already in place.
  bool files_complete = false;
  std::vector<std::string> args;
  // The instance's lock, from the moment the folder was found, before the first write into the
  // instance or its alias, until the game was started: no install, update, repair, DLC change or
  // delete meets the launch's writes or replaces the files under a starting game.
  std::optional<vornic::platform::PathLocks::Guard> instance_lock;
  // The started game until its watchers take it.
  std::optional<vornic::platform::GameProcess> game;
  std::shared_ptr<vornic::platform::KillSwitch> kill;

  const Services& services() const { return *env.services; }
  const std::vector<std::filesystem::path>& external_roots() const {
    return env.services->external_library_roots.get(request.config);
  }
  void log(const std::string& line) const { env.out(line); }
  // Downloads of launch files with the launch's clients, Mavens and other launchers' folders.
  vornic::launch::LaunchDownloadSetup download_setup() const;
  // The version as the loader layer is asked for it.
  vornic::loaders::VersionDescriptor version_descriptor() const;
};

}  // namespace quenvar::launch
