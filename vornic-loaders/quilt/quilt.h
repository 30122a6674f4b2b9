#pragma once
// The Quilt loader: built like the Fabric one, with the Quilt profile; the complete answer keeps
// the vanilla JVM arguments as they are.

#include <cstdint>
#include <stop_token>
#include <vector>

#include "vornic-loaders/loader_environment.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/quilt/quilt_profile.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::quilt {

// The Quilt query kinds (numbered differently from Fabric's); part of the Quilt cache key.
enum class QuiltQuery : std::uint8_t {
  MainClass = 0,
  Libraries = 1,
  Arguments = 2,  // the profile's game list; no JVM list
  Complete = 3,
};

// GET {quilt_meta}/v3/versions/loader/{game}/{loader}/profile/json; every failure is Network.
QueryResult<QuiltMetaData> fetch_quilt_metadata(const LoaderEnvironment& env,
                                                const VersionDescriptor& descriptor, std::stop_token stop);

// Quilt profiles give no digest or size: both are always asked of the library's repository.
QueryResult<Library> resolve_quilt_library(const QuiltLibrary& library, const LoaderEnvironment& env, std::stop_token stop);
QueryResult<std::vector<Library>> resolve_quilt_libraries(const QuiltMetaData& profile, const LoaderEnvironment& env, std::stop_token stop);

QueryResult<Version> merge_quilt_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                         const QuiltMetaData& profile, std::stop_token stop);

// The merge itself: as the Fabric one, but the vanilla JVM arguments stay as they are.
Version merge_quilt_profile(Version vanilla, const QuiltMetaData& profile, const std::vector<Library>& libraries);

QueryResult<VersionPart> query_quilt(QuiltQuery kind, const QuiltMetaData& profile,
                                     const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                     std::stop_token stop);

}  // namespace vornic::loaders::quilt
