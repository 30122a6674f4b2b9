#include "vornic-loaders/neoforge/neoforge.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "vornic-loaders/installer_jar.h"
#include "vornic-loaders/internal/concurrent.h"
#include "vornic-loaders/maven.h"
#include "vornic-loaders/neoforge/installer_reader.h"
#include "vornic-loaders/neoforge/neoforge_libraries.h"

namespace vornic::loaders::neoforge {

namespace fs = std::filesystem;

namespace {

QueryResult<NeoForgeVersionMeta> installed_version_meta(const VersionDescriptor& descriptor) {
  auto path = neoforge_installer_path(descriptor);
  if (!path) return tl::unexpected(std::move(path.error()));
  auto read = read_neoforge_installer(*path);
  if (!read) return tl::unexpected(std::move(read.error()));
  return std::move(read->second);
}

QueryResult<Library> universal_library(const LoaderEnvironment& env, const NeoForgeMetaData& profile) {
  const std::string& pv = profile.version;
  const std::string& pm = profile.minecraft;
  Library lib;
  std::string path;
  if (is_legacy_neoforge(pm).value_or(false)) {
    const std::string x = fmt::format("{}-{}", pm, pv);
    lib.name = fmt::format("net.neoforged:forge:{}:universal", x);
    path = fmt::format("net/neoforged/forge/{}/forge-{}-universal.jar", x, x);
  } else {
    std::string_view sv = pv;
    if (sv.starts_with("neoforge-")) sv.remove_prefix(9);
    lib.name = fmt::format("net.neoforged:neoforge:{}:universal", sv);
    path = fmt::format("net/neoforged/neoforge/{}/neoforge-{}-universal.jar", sv, sv);
  }
  auto checked = checked_library_path(path);
  if (!checked) return tl::unexpected(std::move(checked.error()));
  lib.url = fmt::format("{}/{}", env.endpoints.neoforge_maven, *checked);
  lib.path = std::move(*checked);
  return lib;
}

bool is_commons_collections4(std::string_view name) {
  return name.starts_with("org.apache.commons:commons-collections4:") || name == "org.apache.commons:commons-collections4";
}

// Steps a to e of the library list: profile libraries minus commons-collections4 and the
// universal JAR, the client-extra library, the version document's libraries, and no main
// artifact at the end.
QueryResult<std::vector<Library>> merged_neoforge_libraries(const NeoForgeMetaData& profile,
                                                            const NeoForgeVersionMeta& version) {
  std::vector<Library> list;
  for (const NeoForgeLibrary& lib : profile.libraries) {
    if (is_commons_collections4(lib.name) || !is_not_neoforge_universal(lib.name)) continue;
    auto record = library_record(lib);
    if (!record) return tl::unexpected(std::move(record.error()));
    list.push_back(std::move(*record));
  }
  auto extra = client_extra_library(profile);
  if (!extra) return tl::unexpected(std::move(extra.error()));
  if (*extra && std::none_of(list.begin(), list.end(), [&](const Library& l) { return l.path == (*extra)->path; })) {
    list.push_back(std::move(**extra));
  }
  auto added = library_records(version.libraries);
  if (!added) return tl::unexpected(std::move(added.error()));
  list = merge_neoforge_libraries(std::move(list), *added);
  std::erase_if(list, [](const Library& l) { return !is_not_neoforge_main_artifact(l.name); });
  return list;
}

}  // namespace

std::string neoforge_installer_url(const core::ServiceEndpoints& endpoints, std::string_view mc, std::string_view v) {
  if (is_legacy_neoforge(mc).value_or(false)) {
    return fmt::format("{}/net/neoforged/forge/{}-{}/forge-{}-{}-installer.jar", endpoints.neoforge_maven, mc, v, mc, v);
  }
  return fmt::format("{}/net/neoforged/neoforge/{}/neoforge-{}-installer.jar", endpoints.neoforge_maven, v, v);
}

QueryResult<fs::path> neoforge_installer_path(const VersionDescriptor& descriptor) {
  return installer_file_in(descriptor.game_root / ".neoforge",
                           fmt::format("neoforge-{}-installer.jar", descriptor.loader_version));
}

QueryResult<NeoForgeMetaData> fetch_neoforge_metadata(const LoaderEnvironment& env,
                                                      const VersionDescriptor& descriptor, std::stop_token stop) {
  auto path = neoforge_installer_path(descriptor);
  if (!path) return tl::unexpected(std::move(path.error()));
  auto client = loader_http_client(env);
  if (!client) return tl::unexpected(std::move(client.error()));
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);  // a failure shows in the download
  const std::string url = neoforge_installer_url(env.endpoints, descriptor.game_version, descriptor.loader_version);
  auto sha1 = ensure_checked_installer(**client, url, *path, std::nullopt, stop);
  if (!sha1) return tl::unexpected(std::move(sha1.error()));
  auto read = read_neoforge_installer(*path);
  if (!read) return tl::unexpected(std::move(read.error()));
  return std::move(read->first);
}

QueryResult<std::vector<Library>> neoforge_library_list(const LoaderEnvironment& env,
                                                        const VersionDescriptor& descriptor,
                                                        const NeoForgeMetaData& profile) {
  auto version = installed_version_meta(descriptor);
  if (!version) return tl::unexpected(std::move(version.error()));
  auto list = library_records(profile.libraries);
  if (!list) return list;
  auto universal = universal_library(env, profile);
  if (!universal) return tl::unexpected(std::move(universal.error()));
  const std::string key = neoforge_library_key(universal->name);
  if (std::none_of(list->begin(), list->end(), [&](const Library& l) { return neoforge_library_key(l.name) == key; })) {
    list->push_back(std::move(*universal));
  }
  auto added = library_records(version->libraries);
  if (!added) return tl::unexpected(std::move(added.error()));
  return merge_neoforge_libraries(std::move(*list), *added);
}

QueryResult<Version> merge_neoforge_version(const LoaderEnvironment& env, const VersionDescriptor& descriptor,
                                            const NeoForgeMetaData& profile, std::stop_token stop) {
  auto sides = internal::run_both(
      [&](std::stop_token s) { return fetch_vanilla_version(env, descriptor, s); },
      [&](std::stop_token) { return installed_version_meta(descriptor); }, stop);
  if (!sides) return tl::unexpected(std::move(sides.error()));
  return merge_neoforge_documents(std::move(sides->first), profile, sides->second);
}

QueryResult<Version> merge_neoforge_documents(Version vanilla, const NeoForgeMetaData& profile,
                                              const NeoForgeVersionMeta& version) {
  auto neoforge_list = merged_neoforge_libraries(profile, version);
  if (!neoforge_list) return tl::unexpected(std::move(neoforge_list.error()));

  Version merged = std::move(vanilla);
  if (!version.main_class.empty()) merged.main_class.main_class = version.main_class;
  auto& game = merged.arguments.game;
  game.insert(game.end(), version.arguments.game.begin(), version.arguments.game.end());
  std::vector<std::string> jvm = neoforge_jvm_arguments(version.arguments.jvm);
  if (merged.arguments.jvm) {
    merged.arguments.jvm->insert(merged.arguments.jvm->end(), jvm.begin(), jvm.end());
  } else {
    merged.arguments.jvm = std::move(jvm);
  }
  merged.libraries = merge_neoforge_libraries(std::move(merged.libraries), *neoforge_list);
  merged.client.reset();
  merged.mods.reset();
  return merged;
}

QueryResult<VersionPart> query_neoforge(NeoForgeQuery kind, const NeoForgeMetaData& profile,
                                        const VersionDescriptor& descriptor, const LoaderEnvironment& env,
                                        std::stop_token stop) {
  switch (kind) {
    case NeoForgeQuery::Libraries: {
      auto libs = neoforge_library_list(env, descriptor, profile);
      if (!libs) return tl::unexpected(std::move(libs.error()));
      return VersionPart{std::move(*libs)};
    }
    case NeoForgeQuery::Complete: {
      auto version = merge_neoforge_version(env, descriptor, profile, stop);
      if (!version) return tl::unexpected(std::move(version.error()));
      return VersionPart{std::move(*version)};
    }
  }
  return query_fail(QueryErrorKind::InvalidMetadata);
}

}  // namespace vornic::loaders::neoforge
