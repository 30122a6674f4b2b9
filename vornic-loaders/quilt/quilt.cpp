/*
 * Answers Quilt loader queries. fetch_quilt_metadata gets and strictly reads the Quilt profile,
 * the resolve functions turn its libraries into Maven sources with no digest or size, and
 * query_quilt picks the part asked for. The complete kind runs the vanilla Version fetch and the
 * library resolution together, then merges them with merge_quilt_profile, which never touches the
 * vanilla JVM arguments.
 */
#include "vornic-loaders/quilt/quilt.h"

#include <fmt/format.h>

#include "vornic-loaders/internal/concurrent.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders::quilt {

QueryResult<QuiltMetaData> fetch_quilt_metadata(const LoaderEnvironment& env,
                                                const VersionDescriptor& descriptor, std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  const std::string url = fmt::format("{}/v3/versions/loader/{}/{}/profile/json", env.endpoints.quilt_meta,
                                      descriptor.game_version, descriptor.loader_version);
  auto response = (*client)->get(url, {}, stop);
  // Request failures go through network_error; a body that is not a Quilt profile fails as Network
  // with the reader's message.
  if (!response) return tl::unexpected(network_error(response.error()));
  auto profile = read_quilt_profile(response->body);
  if (!profile) {
    return query_fail(QueryErrorKind::Network,
                      fmt::format("error decoding response body: {}", profile.error().message));
  }
  return std::move(*profile);
}

QueryResult<Library> resolve_quilt_library(const QuiltLibrary& library, const LoaderEnvironment& env, std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  // Each call makes its own client; resolve_quilt_libraries instead shares one client across all
  // its sources.
  return resolve_maven_library({library.name, library.url, std::nullopt, std::nullopt}, **client, stop);
}

QueryResult<std::vector<Library>> resolve_quilt_libraries(const QuiltMetaData& profile, const LoaderEnvironment& env, std::stop_token stop) {
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(client.error());
  std::vector<MavenLibrarySource> sources;
  sources.reserve(profile.libraries.size());
  // Sources keep profile order, and each library's url is its base.
  for (const QuiltLibrary& lib : profile.libraries) sources.push_back({lib.name, lib.url, std::nullopt, std::nullopt});
  return resolve_maven_libraries(sources, **client, stop);
}

QueryResult<Version> merge_quilt_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                         const QuiltMetaData& profile, std::stop_token stop) {
  auto sides = internal::run_both(
      [&](std::stop_token s) { return fetch_vanilla_version(env, descriptor, s); },
      [&](std::stop_token s) { return resolve_quilt_libraries(profile, env, s); }, stop);
  if (!sides) return tl::unexpected(std::move(sides.error()));
  return merge_quilt_profile(std::move(sides->first), profile, sides->second);
}

Version merge_quilt_profile(Version vanilla, const QuiltMetaData& profile, const std::vector<Library>& libraries) {
  Version merged = std::move(vanilla);
  if (!profile.main_class.empty()) merged.main_class.main_class = profile.main_class;
  auto& game = merged.arguments.game;
  // Quilt game arguments follow the vanilla ones; the vanilla main class is kept only when the
  // profile's is empty.
  game.insert(game.end(), profile.arguments.game.begin(), profile.arguments.game.end());
  // Resolved libraries replace vanilla ones of the same artifact key, and mods is cleared.
  merged.libraries = merge_by_artifact_key(merged.libraries, libraries);
  merged.mods.reset();
  return merged;
}

QueryResult<VersionPart> query_quilt(QuiltQuery kind, const QuiltMetaData& profile,
                                     const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                     std::stop_token stop) {
  switch (kind) {
    case QuiltQuery::MainClass:
      return VersionPart{MainClass{profile.main_class}};
    case QuiltQuery::Libraries: {
      auto libs = resolve_quilt_libraries(profile, env, stop);
      if (!libs) return tl::unexpected(std::move(libs.error()));
      return VersionPart{std::move(*libs)};
    }
    case QuiltQuery::Arguments:
      // No JVM list, since Quilt profiles carry none.
      return VersionPart{Arguments{profile.arguments.game, std::nullopt}};
    case QuiltQuery::Complete: {
      auto version = merge_quilt_version(env, descriptor, profile, stop);
      if (!version) return tl::unexpected(std::move(version.error()));
      return VersionPart{std::move(*version)};
    }
  }
  // Reached only for a code outside the four QuiltQuery kinds.
  return query_fail(QueryErrorKind::InvalidMetadata);
}

}  // namespace vornic::loaders::quilt
