/*
 * Works out where the library files and game arguments named in version documents are found, and
 * fixes up version documents copied under an alias name. Each library entry becomes a
 * LibraryArtifact, either from its downloads artifact record or from its Maven coordinate and
 * repository. The resolve and presence checks look in the game's own libraries folder first and
 * take a copy under an external root only when it passes the size and SHA-1 check.
 * patch_alias_version_jvm_args makes a document name its client JAR through ${version_name}.
 */
#include "vornic-loaders/launch_files.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "vornic-core/json_write.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-loaders/json_file.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Splits `list` at commas and joins back every item that is neither empty nor `a` nor `b`; looping
// while start reaches the size keeps the last item. Example: "a.jar,,${version_name}.jar,X.jar"
// without "${version_name}.jar" and "X.jar" gives "a.jar"; an empty list gives an empty string.
std::string joined_without(std::string_view list, std::string_view a, std::string_view b) {
  std::string kept;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = std::min(list.find(',', start), list.size());
    std::string_view item = list.substr(start, end - start);
    if (!item.empty() && item != a && item != b) {
      if (!kept.empty()) kept += ',';
      kept += item;
    }
    start = end + 1;
  }
  return kept;
}

// The Maven path of "group:artifact:version[:classifier][@extension]": group dots become
// folders, the file is "artifact-version[-classifier].extension"; nothing with fewer than three
// pieces. Further pieces after the classifier are ignored.
std::optional<std::string> maven_artifact_path(std::string_view coordinate) {
  std::string_view extension = "jar";
  // The extension is cut off first, so a colon after "@" stays part of it. Example:
  // "g.h:art:1.0:natives@zip" gives "g/h/art/1.0/art-1.0-natives.zip".
  if (const std::size_t at = coordinate.find('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = coordinate.find(':', start);
    parts.push_back(coordinate.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string_view artifact = parts[1], version = parts[2];
  // An empty fourth piece, as in "g:a:1:", is treated as no classifier.
  const std::string file = parts.size() > 3 && !parts[3].empty()
                               ? fmt::format("{}-{}-{}.{}", artifact, version, parts[3], extension)
                               : fmt::format("{}-{}.{}", artifact, version, extension);
  return fmt::format("{}/{}/{}/{}", group, artifact, version, file);
}

// Whether `file` is a regular file with the expected size and SHA-1 (each where known).
bool foreign_copy_matches(const fs::path& file, const ForeignCopyCheck& check) {
  std::error_code ec;
  // A missing or unreadable file, or a folder, never matches.
  if (!fs::is_regular_file(file, ec)) return false;
  if (check.size) {
    const auto size = fs::file_size(file, ec);
    if (ec || size != *check.size) return false;
  }
  if (check.sha1) {
    auto same = vornic::core::verify_file_digest(vornic::core::DigestKind::Sha1, file, *check.sha1);
    if (!same || !*same) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> find_game_arg_value(const ordered_json& doc, std::string_view flag) {
  const ordered_json* args = json_member(doc, "arguments");
  const ordered_json* game = args ? json_member(*args, "game") : nullptr;
  if (!game || !game->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < game->size(); ++i) {
    const ordered_json& item = (*game)[i];
    if (item.is_string() && item.get_ref<const std::string&>() == flag) {
      // Only the first occurrence of `flag` is looked at: when it is last or is followed by a
      // non-string, the result is empty even if the flag appears again later.
      if (i + 1 < game->size() && (*game)[i + 1].is_string()) return (*game)[i + 1].get<std::string>();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<LibraryArtifact> library_artifact(const ordered_json& library, std::string_view libraries_base) {
  const ordered_json* name = json_member(library, "name");
  if (!name || !name->is_string()) return std::nullopt;
  LibraryArtifact out;
  out.name = name->get<std::string>();
  const ordered_json* downloads = json_member(library, "downloads");
  const ordered_json* artifact = downloads ? json_member(*downloads, "artifact") : nullptr;
  // When the entry has a downloads artifact object, that object is used alone, even when none of
  // its fields are present; the Maven path is derived from the name only when there is no such
  // object.
  if (artifact && artifact->is_object()) {
    // Each field is optional: a record without a path is still installed by name elsewhere, and
    // one without a URL may already be on disk.
    if (const ordered_json* url = json_member(*artifact, "url"); url && url->is_string()) out.url = url->get<std::string>();
    if (const ordered_json* path = json_member(*artifact, "path"); path && path->is_string()) {
      out.path = path->get<std::string>();
    }
    if (const ordered_json* sha1 = json_member(*artifact, "sha1"); sha1 && sha1->is_string()) out.sha1 = sha1->get<std::string>();
    if (const ordered_json* size = json_member(*artifact, "size"); size && size->is_number_unsigned()) {
      out.size = size->get<std::uint64_t>();
    }
    return out;
  }
  auto path = maven_artifact_path(out.name);
  if (!path) return std::nullopt;
  out.path = *path;
  // The entry's own repository (Fabric-style "url") or the game's library service.
  const ordered_json* repository = json_member(library, "url");
  const std::string base = repository && repository->is_string() ? repository->get<std::string>()
                                                                  : std::string(libraries_base);
  // A base ending in "/" is joined without another slash: base "B/" or "B" with path
  // "g/a/1/a-1.jar" both give "B/g/a/1/a-1.jar".
  out.url = base.ends_with('/') ? base + *path : fmt::format("{}/{}", base, *path);
  return out;
}

fs::path resolve_library_path(const fs::path& game_root, std::string_view path,
                              std::span<const fs::path> external_roots, const ForeignCopyCheck& check) {
  auto relative = vornic::core::safe_relative_path(path);
  // A path that safe_relative_path rejects is joined as given under libraries, and no external
  // root is searched for it.
  if (!relative) return game_root / "libraries" / std::string(path);
  const fs::path own = game_root / "libraries" / *relative;
  std::error_code ec;
  // The game's own copy wins on existence alone, while foreign copies under the external roots
  // must pass the size and SHA-1 check, tried in root order.
  if (fs::exists(own, ec)) return own;
  for (const fs::path& root : external_roots) {
    if (foreign_copy_matches(root / *relative, check)) return root / *relative;
  }
  // When no copy is found, the own location is still returned as the place where the file belongs.
  return own;
}

bool dir_has_entries(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A missing or unreadable folder counts as empty.
  return !ec && it != fs::directory_iterator();
}

bool library_file_present(const fs::path& game_root, std::string_view path,
                          std::span<const fs::path> external_roots, const ForeignCopyCheck& check) {
  auto relative = vornic::core::safe_relative_path(path);
  // Unlike in resolve_library_path, a path that safe_relative_path rejects counts as absent.
  if (!relative) return false;
  std::error_code ec;
  if (fs::exists(game_root / "libraries" / *relative, ec)) return true;
  return std::any_of(external_roots.begin(), external_roots.end(),
                     [&](const fs::path& root) { return foreign_copy_matches(root / *relative, check); });
}

fs::path neoforge_universal_jar_path(const fs::path& game_root, std::string_view v) {
  return game_root / "libraries" / "net" / "neoforged" / "neoforge" / std::string(v) /
         fmt::format("neoforge-{}-universal.jar", v);
}

Error alias_document_failure(const JsonFileFailure& failure) {
  // The failure's empty flag is not used here, so an empty file is reported as a parse failure.
  if (failure.unreadable) return {ErrorKind::Io, fmt::format("读取 ASCII 版本元数据别名失败: {}", failure.cause)};
  return {ErrorKind::Json, fmt::format("解析 ASCII 版本元数据别名失败: {}", failure.cause)};
}

Result<void> patch_alias_version_jvm_args(const fs::path& path, ordered_json& doc, std::string_view name) {
  constexpr std::string_view kIgnoreList = "-DignoreList=";
  constexpr std::string_view kClientJar = "-Dminecraft.client.jar=${library_directory}/../";
  ordered_json* args = doc.is_object() && doc.contains("arguments") ? &doc["arguments"] : nullptr;
  // A document with no arguments.jvm array is left untouched and counts as success; contains is
  // checked before indexing, so no key gets added.
  if (!args || !args->is_object() || !args->contains("jvm") || !(*args)["jvm"].is_array()) return {};
  ordered_json& jvm = (*args)["jvm"];

  const std::string own_jar = fmt::format("{}.jar", name);
  const std::string alias = fmt::format("{}${{version_name}}.jar", kClientJar);
  const std::string named = fmt::format("{}{}", kClientJar, own_jar);
  bool changed = false;
  for (ordered_json& item : jvm) {
    if (!item.is_string()) continue;
    const std::string& s = item.get_ref<const std::string&>();
    // Only the first -DignoreList= entry is rewritten, dropping both "${version_name}.jar" and the
    // name's own JAR from its list.
    if (s.starts_with(kIgnoreList)) {
      std::string rewritten =
          std::string(kIgnoreList) + joined_without(std::string_view(s).substr(kIgnoreList.size()), "${version_name}.jar", own_jar);
      if (rewritten != s) item = rewritten, changed = true;
      break;
    }
  }
  for (ordered_json& item : jvm) {
    // Example with name "X": "-Dminecraft.client.jar=${library_directory}/../X.jar" becomes
    // "-Dminecraft.client.jar=${library_directory}/../${version_name}.jar".
    if (item.is_string() && item.get_ref<const std::string&>() == named) item = alias, changed = true;
  }
  // When no entry holds the alias yet, it is put first in the JVM list, so a document that had no
  // client JAR argument still gets one.
  if (std::none_of(jvm.begin(), jvm.end(), [&](const ordered_json& i) { return i.is_string() && i == alias; })) {
    jvm.insert(jvm.begin(), alias);
    changed = true;
  }
  // The file is written only when an entry changed, through an atomic pretty write; a serialize
  // failure is Json, any other write failure Io.
  if (!changed) return {};
  auto written = vornic::core::json::write_pretty_atomic(path, doc);
  if (written) return {};
  if (written.error().step == vornic::core::json::WriteError::Step::Serialize) {
    return fail(ErrorKind::Json, fmt::format("序列化 ASCII 版本元数据别名失败: {}", written.error().message));
  }
  return fail(ErrorKind::Io, fmt::format("写回 ASCII 版本元数据别名失败: {}", written.error().message));
}

}  // namespace vornic::loaders
