#include "vornic-loaders/neoforge/neoforge_libraries.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "vornic-core/lifetime.h"
#include "vornic-core/text.h"
#include "vornic-loaders/library_merge.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders::neoforge {

namespace {

constexpr std::string_view kIgnoreList = "-DignoreList=";
constexpr std::string_view kClientJar = "-Dminecraft.client.jar=";

std::string_view strip(std::string_view s VORNIC_LIFETIMEBOUND, char lead, char trail) {
  while (!s.empty() && s.front() == lead) s.remove_prefix(1);
  while (!s.empty() && s.back() == trail) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<unsigned long>> dotted_number(std::string_view text) {
  std::vector<unsigned long> parts;
  for (std::string_view piece : core::split(text, '.')) {
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    parts.push_back(value);
  }
  return parts;
}

}  // namespace

std::string neoforge_library_key(std::string_view coordinate) {
  auto p = core::split(coordinate, ':');
  if (p.size() >= 4) return fmt::format("{}:{}:{}", p[0], p[1], p[3]);
  if (p.size() >= 2) return fmt::format("{}:{}", p[0], p[1]);
  return std::string(coordinate);
}

bool is_not_neoforge_main_artifact(std::string_view coordinate) {
  const std::string key = neoforge_library_key(coordinate);
  return key != "net.neoforged:neoforge:client" && key != "net.neoforged:neoforge:universal";
}

bool is_not_neoforge_universal(std::string_view coordinate) {
  return neoforge_library_key(coordinate) != "net.neoforged:neoforge:universal";
}

std::vector<Library> merge_neoforge_libraries(std::vector<Library> base, const std::vector<Library>& added) {
  return merge_libraries_by_key(std::move(base), added, neoforge_library_key);
}

QueryResult<Library> library_record(const NeoForgeLibrary& library) {
  const Artifact& a = library.downloads.artifact;
  auto path = checked_library_path(a.path);
  if (!path) return tl::unexpected(std::move(path.error()));
  return Library{library.name, a.url, std::move(*path), a.sha1, a.size};
}

QueryResult<std::vector<Library>> library_records(const std::vector<NeoForgeLibrary>& libraries) {
  std::vector<Library> out;
  out.reserve(libraries.size());
  for (const NeoForgeLibrary& lib : libraries) {
    auto record = library_record(lib);
    if (!record) return tl::unexpected(std::move(record.error()));
    out.push_back(std::move(*record));
  }
  return out;
}

QueryResult<std::optional<Library>> client_extra_library(const NeoForgeMetaData& profile) {
  auto entry = profile.data.find("MC_EXTRA");
  if (entry == profile.data.end()) return std::nullopt;
  std::string_view value = strip(strip(core::trim_ascii(entry->second.client), '[', ']'), '\'', '\'');
  if (value.empty() || value.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view extension = "jar";
  if (auto at = value.find('@'); at != std::string_view::npos) {
    extension = value.substr(at + 1);
    value = value.substr(0, at);
  }
  auto p = core::split(value, ':');
  if (p.size() < 3) return std::nullopt;
  std::string group(p[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  Library lib;
  if (p.size() == 3) {
    lib.name = fmt::format("{}:{}:{}", p[0], p[1], p[2]);
    lib.path = fmt::format("{}/{}/{}/{}-{}.{}", group, p[1], p[2], p[1], p[2], extension);
  } else {
    lib.name = fmt::format("{}:{}:{}:{}", p[0], p[1], p[2], p[3]);
    lib.path = fmt::format("{}/{}/{}/{}-{}-{}.{}", group, p[1], p[2], p[1], p[2], p[3], extension);
  }
  auto path = checked_library_path(*lib.path);
  if (!path) return tl::unexpected(std::move(path.error()));
  lib.path = std::move(*path);
  return lib;
}

std::vector<std::string> neoforge_jvm_arguments(std::vector<std::string> jvm) {
  for (std::string& arg : jvm) {
    if (!arg.starts_with(kIgnoreList)) continue;
    std::string kept;
    for (std::string_view item : core::split(std::string_view(arg).substr(kIgnoreList.size()), ',')) {
      if (item.empty() || item == "${version_name}.jar") continue;
      if (!kept.empty()) kept += ',';
      kept += item;
    }
    arg = std::string(kIgnoreList) + kept;
    break;
  }
  const bool has_client_jar =
      std::any_of(jvm.begin(), jvm.end(), [](const std::string& a) { return a.starts_with(kClientJar); });
  if (!has_client_jar) {
    jvm.insert(jvm.begin(), std::string(kClientJar) + "${library_directory}/../${version_name}.jar");
  }
  return jvm;
}

std::optional<bool> is_legacy_neoforge(std::string_view game_version) {
  auto version = dotted_number(game_version);
  if (!version) return std::nullopt;
  const std::vector<unsigned long> limit{1, 20, 1};
  const std::size_t n = std::max(version->size(), limit.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned long a = i < version->size() ? (*version)[i] : 0;
    const unsigned long b = i < limit.size() ? limit[i] : 0;
    if (a != b) return a < b;
  }
  return true;
}

}  // namespace vornic::loaders::neoforge
