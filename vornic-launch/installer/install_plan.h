#pragma once
// Where each file a Version lists goes under the game root, with what it must hash to. Every
// path and hash taken from a document is checked here, before anything touches the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-launch/installer/verifier.h"
#include "vornic-launch/installer_error.h"
#include "vornic-loaders/loader.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

struct PlannedFile {
  std::string_view url;  // the record's own address, in the Version the plan was made from
  ExpectedFile expected;  // destination, SHA-1 and size from the record
};

// The files of one install, by batch. Records without an address (or, except for the client,
// without a path) are left out; a batch never holds one destination twice (asset objects
// sharing a hash are one file).
struct InstallPlan {
  std::vector<PlannedFile> libraries;  // "libraries/{path}"
  std::vector<PlannedFile> mods;       // "mods/{path}"
  std::vector<PlannedFile> natives;    // natives JARs, "libraries/{path}"
  std::optional<PlannedFile> client;   // "{descriptor name}.jar"
  std::vector<PlannedFile> assets;     // "assets/objects/{2 hex}/{hash}"
};

// The plan refers to `version`'s addresses, so the Version must outlive it.
// Fails with InvalidFileRecord when a path is not a safe relative path (absolute, with ':',
// with "..", empty, NUL), when the client file name is not a single safe component, or when a
// SHA-1 or an asset hash is not 40 hex digits.
InstallResult<InstallPlan> plan_install(const loaders::VersionDescriptor& descriptor,
                                        const loaders::Version& version);
InstallResult<InstallPlan> plan_install(const loaders::VersionDescriptor& descriptor,
                                        const loaders::Version&& version) = delete;

// plan_install in two steps, for a caller that starts on the other files while the many asset
// objects are planned: plan_files checks every record (the asset objects' hashes included) and
// plans all but the asset objects, which plan_assets then adds with nothing left to fail.
InstallResult<InstallPlan> plan_files(const loaders::VersionDescriptor& descriptor,
                                      const loaders::Version& version);
InstallResult<InstallPlan> plan_files(const loaders::VersionDescriptor& descriptor,
                                      const loaders::Version&& version) = delete;
void plan_assets(const loaders::VersionDescriptor& descriptor, const loaders::Version& version,
                 InstallPlan& plan);

}  // namespace vornic::launch
