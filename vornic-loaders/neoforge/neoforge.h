#pragma once
// The NeoForge loader: keeps the checked installer JAR of a descriptor's NeoForge version in the
// game root's ".neoforge" folder, reads its install profile as the raw document, and merges the
// installer's version document onto the vanilla Version. It never runs the installer.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/service_endpoints.h"
#include "vornic-loaders/loader_environment.h"
#include "vornic-loaders/neoforge/neoforge_profile.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::neoforge {

// The NeoForge query kinds; 1 and 2 have no answer (InvalidMetadata).
enum class NeoForgeQuery : std::uint8_t {
  Libraries = 0,
  Complete = 3,
};

// The installer's address in the NeoForge Maven: the "forge" coordinates up to game version
// 1.20.1, the "neoforge" ones after it or when the game version is not a dotted number.
std::string neoforge_installer_url(const core::ServiceEndpoints& endpoints, std::string_view game_version,
                                   std::string_view loader_version);

// "{game root}/.neoforge/neoforge-{v}-installer.jar"; Conversion when v would not make a plain
// file name.
QueryResult<std::filesystem::path> neoforge_installer_path(const VersionDescriptor& descriptor);

// Makes sure the installer lies in ".neoforge" matching the digest the NeoForge Maven publishes
// (downloaded when missing or different; refused when no digest can be had) and gives its
// install profile.
QueryResult<NeoForgeMetaData> fetch_neoforge_metadata(const LoaderEnvironment& env,
                                                      const VersionDescriptor& descriptor, std::stop_token stop);

// Kind 0: the profile's libraries, the universal JAR, then the version document's libraries.
QueryResult<std::vector<Library>> neoforge_library_list(const LoaderEnvironment& env,
                                                        const VersionDescriptor& descriptor,
                                                        const NeoForgeMetaData& profile);

// Kind 3: the vanilla Version (fetched directly) and the installer's version document, read side
// by side, merged. The result has no client record and no mods.
QueryResult<Version> merge_neoforge_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                            const NeoForgeMetaData& profile, std::stop_token stop);

// The merge itself: `vanilla` with the version document's main class (unless empty), its game
// arguments appended, its JVM arguments rewritten and appended, and NeoForge's libraries merged
// in order; no client record and no mods. Conversion for a library path that is not safe.
QueryResult<Version> merge_neoforge_documents(Version vanilla, const NeoForgeMetaData& profile,
                                              const NeoForgeVersionMeta& version);

QueryResult<VersionPart> query_neoforge(NeoForgeQuery kind, const NeoForgeMetaData& profile,
                                        const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                        std::stop_token stop);

}  // namespace vornic::loaders::neoforge
