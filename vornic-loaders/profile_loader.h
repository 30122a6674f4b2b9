#pragma once
// The loaders that publish a profile to merge onto the vanilla Version, Fabric and Quilt, share
// one install: fetch the profile, resolve its libraries on their Maven repositories, merge. What
// sets them apart is data: a ProfileLoader row (the service and the version in its address, the
// repository of libraries that name none, the profile's reader) and what the read profile holds
// (Fabric's carries a JVM list, Quilt's none).

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-loaders/loader_environment.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders {

// The query kinds; the code is part of the query cache key.
enum class ProfileQuery : std::uint8_t {
  MainClass = 0,  // the profile's main class, also when empty
  Libraries = 1,  // the profile's libraries only, resolved, in profile order
  Arguments = 2,  // the profile's game list and its JVM list (absent when it has none)
  Complete = 3,
};

// One library as a profile lists it; what it leaves out is asked of the repository.
struct ProfileLibrary {
  std::string name;                 // group:artifact:version[:classifier]
  std::optional<std::string> url;   // repository base; absent: the loader's fallback repository
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// A loader profile as the shared install reads it.
struct LoaderProfile {
  std::string main_class;
  std::vector<std::string> game;
  // Appended to the vanilla JVM list (its own list when vanilla has none); absent (Quilt): the
  // vanilla JVM arguments stay as they are.
  std::optional<std::vector<std::string>> jvm;
  std::vector<ProfileLibrary> libraries;
};

// What sets one loader apart.
struct ProfileLoader {
  std::string core::ServiceEndpoints::*meta;  // the metadata service
  std::string_view api_version;               // "v2" in {meta}/v2/versions/loader/...
  // The repository of a library that names none; null where every library names its own.
  std::string core::ServiceEndpoints::*maven_fallback;
  // The loader's strict profile reader, its answer in the shared form.
  core::Result<LoaderProfile> (*read)(std::string_view text);
};

extern const ProfileLoader kFabricLoader;
extern const ProfileLoader kQuiltLoader;

// GET {meta}/{api_version}/versions/loader/{game}/{loader}/profile/json, read whatever the
// status. Every failure, a body that is not a profile included, is Network.
QueryResult<LoaderProfile> fetch_loader_profile(const ProfileLoader& loader, const LoaderEnvironment& env,
                                                const VersionDescriptor& descriptor, std::stop_token stop);

// Each library: its "url" as base (also when empty), else the loader's fallback repository.
QueryResult<std::vector<Library>> resolve_profile_libraries(const ProfileLoader& loader,
                                                            const LoaderProfile& profile,
                                                            const LoaderEnvironment& env, std::stop_token stop);

// The merge itself: `vanilla` with the profile's main class (unless empty), its game arguments
// appended, its JVM arguments as `LoaderProfile::jvm` says, and `libraries` (the profile's,
// resolved) replacing vanilla libraries of the same group and artifact.
Version merge_loader_profile(Version vanilla, const LoaderProfile& profile, const std::vector<Library>& libraries);

QueryResult<VersionPart> query_loader_profile(const ProfileLoader& loader, ProfileQuery kind,
                                              const LoaderProfile& profile, const VersionDescriptor& descriptor,
                                              const LoaderEnvironment& env, std::stop_token stop);

}  // namespace vornic::loaders
