/*
 * Implements the install shared by the profile loaders. A ProfileLoader row supplies the metadata
 * service member, the address version, the fallback Maven repository and the reader that turns a
 * body into a LoaderProfile. fetch_loader_profile gets and reads the profile, and
 * resolve_profile_libraries turns its libraries into Maven sources and resolves them together.
 * query_loader_profile answers one query kind; the complete kind fetches the vanilla Version
 * alongside the library resolution and merges both through merge_loader_profile.
 */
#include "vornic-loaders/profile_loader.h"

#include <fmt/format.h>

#include "vornic-loaders/fabric/fabric_profile.h"
#include "vornic-loaders/internal/concurrent.h"
#include "vornic-loaders/maven.h"
#include "vornic-loaders/quilt/quilt_profile.h"

namespace vornic::loaders {

namespace {

// Fabric profiles give a JVM list and may give a library's digest and size.
core::Result<LoaderProfile> read_fabric(std::string_view text) {
  auto read = fabric::read_fabric_profile(text);
  if (!read) return tl::unexpected(std::move(read.error()));
  // Fields in LoaderProfile order: main class, game list, JVM list, and libraries, filled below.
  LoaderProfile profile{read->main_class, std::move(read->arguments.game), std::move(read->arguments.jvm), {}};
  profile.libraries.reserve(read->libraries.size());
  for (fabric::FabricLibrary& library : read->libraries) {
    // Repository, digest and size are carried over as the Fabric reader gives them.
    profile.libraries.push_back({std::move(library.name), std::move(library.url), std::move(library.sha1), library.size});
  }
  return profile;
}

// Quilt profiles give no JVM list, and neither digest nor size: both are always asked of the
// library's repository, which every library names.
core::Result<LoaderProfile> read_quilt(std::string_view text) {
  auto read = quilt::read_quilt_profile(text);
  if (!read) return tl::unexpected(std::move(read.error()));
  // The JVM list stays absent, so a merge leaves the vanilla JVM arguments as they are.
  LoaderProfile profile{read->main_class, std::move(read->arguments.game), std::nullopt, {}};
  profile.libraries.reserve(read->libraries.size());
  for (quilt::QuiltLibrary& library : read->libraries) {
    profile.libraries.push_back({std::move(library.name), std::move(library.url), std::nullopt, std::nullopt});
  }
  return profile;
}

MavenLibrarySource maven_source(const ProfileLoader& loader, const ProfileLibrary& library,
                                const LoaderEnvironment& env) {
  // A library's own url wins even when empty. Only a library without one falls back, through the
  // member pointer, to the loader's repository in the environment's endpoints; with no fallback
  // the base is empty.
  std::string base = library.url ? *library.url
                     : loader.maven_fallback ? env.endpoints.*loader.maven_fallback
                                             : std::string();
  return {library.name, std::move(base), library.sha1, library.size};
}

}  // namespace

// Fabric: {fabric_meta}/v2/..., and libraries without a url fall back to fabric_maven.
const ProfileLoader kFabricLoader{&core::ServiceEndpoints::fabric_meta, "v2", &core::ServiceEndpoints::fabric_maven,
                                  &read_fabric};
// Quilt has no fallback: read_quilt always sets a url, so maven_source never needs one.
const ProfileLoader kQuiltLoader{&core::ServiceEndpoints::quilt_meta, "v3", nullptr, &read_quilt};

QueryResult<LoaderProfile> fetch_loader_profile(const ProfileLoader& loader, const LoaderEnvironment& env,
                                                const VersionDescriptor& descriptor, std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  // For game version G and loader version L this is
  // {meta}/{api_version}/versions/loader/G/L/profile/json.
  const std::string url = fmt::format("{}/{}/versions/loader/{}/{}/profile/json", env.endpoints.*loader.meta,
                                      loader.api_version, descriptor.game_version, descriptor.loader_version);
  auto response = (*client)->get(url, {}, stop);
  // Request failures are mapped by network_error; a failure to create the client passes through
  // unchanged.
  if (!response) return tl::unexpected(network_error(response.error()));
  auto profile = loader.read(response->body);
  if (!profile) {
    return query_fail(QueryErrorKind::Network,
                      fmt::format("error decoding response body: {}", profile.error().message));
  }
  return std::move(*profile);
}

QueryResult<std::vector<Library>> resolve_profile_libraries(const ProfileLoader& loader,
                                                            const LoaderProfile& profile,
                                                            const LoaderEnvironment& env, std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  std::vector<MavenLibrarySource> sources;
  sources.reserve(profile.libraries.size());
  // Sources keep profile order and all share one client.
  for (const ProfileLibrary& library : profile.libraries) sources.push_back(maven_source(loader, library, env));
  return resolve_maven_libraries(sources, **client, stop);
}

namespace {

// The vanilla Version (fetched directly) with the profile merged on. Fails only where the
// vanilla side fails; that failure stops the library resolution.
QueryResult<Version> merge_loader_version(const ProfileLoader& loader, const LoaderEnvironment& env,
                                          const VersionDescriptor& descriptor, const LoaderProfile& profile,
                                          std::stop_token stop) {
  // Both fetches run under the caller's stop token; sides->first is the vanilla Version and
  // sides->second the resolved profile libraries.
  auto sides = internal::run_both(
      [&](std::stop_token s) { return fetch_vanilla_version(env, descriptor, s); },
      [&](std::stop_token s) { return resolve_profile_libraries(loader, profile, env, s); }, stop);
  if (!sides) return tl::unexpected(std::move(sides.error()));
  return merge_loader_profile(std::move(sides->first), profile, sides->second);
}

}  // namespace

Version merge_loader_profile(Version vanilla, const LoaderProfile& profile, const std::vector<Library>& libraries) {
  Version merged = std::move(vanilla);
  if (!profile.main_class.empty()) merged.main_class.main_class = profile.main_class;
  auto& game = merged.arguments.game;
  // Profile game arguments follow the vanilla ones.
  game.insert(game.end(), profile.game.begin(), profile.game.end());
  // For example, vanilla JVM [a, b] with profile [c] gives [a, b, c]; vanilla with no list gives
  // [c]; a profile with no list changes nothing.
  if (profile.jvm) {
    if (!merged.arguments.jvm) {
      merged.arguments.jvm = *profile.jvm;
    } else {
      merged.arguments.jvm->insert(merged.arguments.jvm->end(), profile.jvm->begin(), profile.jvm->end());
    }
  }
  merged.libraries = merge_by_artifact_key(merged.libraries, libraries);
  // The merged version carries no mods value, whatever the vanilla one held.
  merged.mods.reset();
  return merged;
}

QueryResult<VersionPart> query_loader_profile(const ProfileLoader& loader, ProfileQuery kind,
                                              const LoaderProfile& profile, const VersionDescriptor& descriptor,
                                              const LoaderEnvironment& env, std::stop_token stop) {
  switch (kind) {
    case ProfileQuery::MainClass:
      // Answered from the profile alone, with no request.
      return VersionPart{MainClass{profile.main_class}};
    case ProfileQuery::Libraries: {
      auto libs = resolve_profile_libraries(loader, profile, env, stop);
      if (!libs) return tl::unexpected(std::move(libs.error()));
      return VersionPart{std::move(*libs)};
    }
    case ProfileQuery::Arguments:
      // The profile's lists only, without the vanilla arguments.
      return VersionPart{Arguments{profile.game, profile.jvm}};
    case ProfileQuery::Complete: {
      auto version = merge_loader_version(loader, env, descriptor, profile, stop);
      if (!version) return tl::unexpected(std::move(version.error()));
      return VersionPart{std::move(*version)};
    }
  }
  // Reached only for a code outside the four kinds, which fails as InvalidMetadata with no detail.
  return query_fail(QueryErrorKind::InvalidMetadata);
}

}  // namespace vornic::loaders
