#pragma once
// The Fabric loader: fetches the Fabric profile of a descriptor's game and loader versions and
// answers queries over it; the complete answer is the vanilla Version with the profile merged on.

#include <cstdint>
#include <stop_token>
#include <vector>

#include "vornic-loaders/fabric/fabric_profile.h"
#include "vornic-loaders/loader_environment.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::fabric {

// The Fabric query kinds; the code is part of the Fabric query cache key.
enum class FabricQuery : std::uint8_t {
  Libraries = 0,  // the profile's libraries only, resolved, in profile order
  Arguments = 1,  // the profile's game and JVM lists only
  MainClass = 2,  // the profile's main class, also when empty
  Complete = 3,
};

// GET {fabric_meta}/v2/versions/loader/{game}/{loader}/profile/json, read whatever the status.
// Every failure, a body that is not a profile included, is Network.
QueryResult<FabricMetaData> fetch_fabric_metadata(const LoaderEnvironment& env,
                                                  const VersionDescriptor& descriptor,
                                                  std::stop_token stop);

// One library: its "url" as base (also when empty), else the Fabric Maven.
QueryResult<Library> resolve_fabric_library(const FabricLibrary& library, const LoaderEnvironment& env,
                                            std::stop_token stop);
QueryResult<std::vector<Library>> resolve_fabric_libraries(const FabricMetaData& profile,
                                                           const LoaderEnvironment& env,
                                                           std::stop_token stop);

// The vanilla Version (fetched directly) with the profile merged on: its main class unless
// empty, its game and JVM arguments appended, its libraries replacing vanilla ones of the same
// group and artifact. Fails only where the vanilla side fails; that failure stops the
// library resolution.
QueryResult<Version> merge_fabric_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                          const FabricMetaData& profile, std::stop_token stop);

// The merge itself: `vanilla` with the profile's main class (unless empty), its game and JVM
// arguments appended (its JVM list alone when vanilla has none), and `libraries` (the profile's,
// resolved) replacing vanilla libraries of the same group and artifact.
Version merge_fabric_profile(Version vanilla, const FabricMetaData& profile, const std::vector<Library>& libraries);

QueryResult<VersionPart> query_fabric(FabricQuery kind, const FabricMetaData& profile,
                                      const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                      std::stop_token stop);

}  // namespace vornic::loaders::fabric
