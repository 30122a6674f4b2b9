#include "vornic-loaders/fabric/fabric.h"

#include <fmt/format.h>

#include "vornic-loaders/internal/concurrent.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders::fabric {

QueryResult<FabricMetaData> fetch_fabric_metadata(const LoaderEnvironment& env,
                                                  const VersionDescriptor& descriptor,
                                                  std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  const std::string url = fmt::format("{}/v2/versions/loader/{}/{}/profile/json", env.endpoints.fabric_meta,
                                      descriptor.game_version, descriptor.loader_version);
  auto response = (*client)->get(url, {}, stop);
  if (!response) return tl::unexpected(network_error(response.error()));
  auto profile = read_fabric_profile(response->body);
  if (!profile) {
    return query_fail(QueryErrorKind::Network,
                      fmt::format("error decoding response body: {}", profile.error().message));
  }
  return std::move(*profile);
}

QueryResult<Library> resolve_fabric_library(const FabricLibrary& library, const LoaderEnvironment& env,
                                            std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  MavenLibrarySource source{library.name, library.url.value_or(env.endpoints.fabric_maven), library.sha1,
                            library.size};
  return resolve_maven_library(source, **client, stop);
}

QueryResult<std::vector<Library>> resolve_fabric_libraries(const FabricMetaData& profile,
                                                           const LoaderEnvironment& env,
                                                           std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  std::vector<MavenLibrarySource> sources;
  sources.reserve(profile.libraries.size());
  for (const FabricLibrary& lib : profile.libraries) {
    sources.push_back({lib.name, lib.url.value_or(env.endpoints.fabric_maven), lib.sha1, lib.size});
  }
  return resolve_maven_libraries(sources, **client, stop);
}

QueryResult<Version> merge_fabric_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                          const FabricMetaData& profile, std::stop_token stop) {
  auto sides = internal::run_both(
      [&](std::stop_token s) { return fetch_vanilla_version(env, descriptor, s); },
      [&](std::stop_token s) { return resolve_fabric_libraries(profile, env, s); }, stop);
  if (!sides) return tl::unexpected(std::move(sides.error()));
  return merge_fabric_profile(std::move(sides->first), profile, sides->second);
}

Version merge_fabric_profile(Version vanilla, const FabricMetaData& profile, const std::vector<Library>& libraries) {
  Version merged = std::move(vanilla);
  if (!profile.main_class.empty()) merged.main_class.main_class = profile.main_class;
  auto& game = merged.arguments.game;
  game.insert(game.end(), profile.arguments.game.begin(), profile.arguments.game.end());
  if (!merged.arguments.jvm) {
    merged.arguments.jvm = profile.arguments.jvm;
  } else {
    merged.arguments.jvm->insert(merged.arguments.jvm->end(), profile.arguments.jvm.begin(),
                                 profile.arguments.jvm.end());
  }
  merged.libraries = merge_by_artifact_key(merged.libraries, libraries);
  merged.mods.reset();
  return merged;
}

QueryResult<VersionPart> query_fabric(FabricQuery kind, const FabricMetaData& profile,
                                      const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                      std::stop_token stop) {
  switch (kind) {
    case FabricQuery::Libraries: {
      auto libs = resolve_fabric_libraries(profile, env, stop);
      if (!libs) return tl::unexpected(std::move(libs.error()));
      return VersionPart{std::move(*libs)};
    }
    case FabricQuery::Arguments:
      return VersionPart{Arguments{profile.arguments.game, profile.arguments.jvm}};
    case FabricQuery::MainClass:
      return VersionPart{MainClass{profile.main_class}};
    case FabricQuery::Complete: {
      auto version = merge_fabric_version(env, descriptor, profile, stop);
      if (!version) return tl::unexpected(std::move(version.error()));
      return VersionPart{std::move(*version)};
    }
  }
  return query_fail(QueryErrorKind::InvalidMetadata);
}

}  // namespace vornic::loaders::fabric
