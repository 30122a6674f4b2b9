#pragma once
// Helpers of the launch for version documents, libraries and the other launchers' copies of them.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-loaders/error.h"
#include "vornic-loaders/json_file.h"

namespace vornic::loaders {

// In "arguments" / "game": the text element right after the first element equal to `flag`.
std::optional<std::string> find_game_arg_value(const nlohmann::ordered_json& doc, std::string_view flag);

// A library's artifact file record.
struct LibraryArtifact {
  std::string name;
  std::string url;
  std::string path;  // below "libraries"
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// From "downloads" / "artifact" (its url, path, sha1 and size, each taken when present; an absent
// url or path stays empty), or, without such an object, derived from the Maven
// "name" (group:artifact:version[:classifier][@extension], extension "jar" by default) with
// the entry's "url" (a repository base) or else `libraries_base` (the game's library service) as
// base. Nothing without a text "name".
std::optional<LibraryArtifact> library_artifact(const nlohmann::ordered_json& library,
                                                std::string_view libraries_base);

// What the record that names a library knows of its file. Another launcher's copy is taken only
// when it matches every part the record has (a copy of another version under the same name, or a
// damaged one, must not reach the class path).
struct ForeignCopyCheck {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha1;
};

// The first file among "{game root}/libraries/{path}" (when it exists) and each external root
// joined with the path (when it exists and passes `check`), else "{game root}/libraries/{path}".
// A path that would leave those folders is only ever looked for in "{game root}/libraries" as
// given (and so is never found outside it).
std::filesystem::path resolve_library_path(const std::filesystem::path& game_root, std::string_view path,
                                           std::span<const std::filesystem::path> external_roots,
                                           const ForeignCopyCheck& check = {});

// Whether the file is under "{game root}/libraries", or under one of `external_roots` and passes
// `check`. A path that would leave those folders counts as absent.
bool library_file_present(const std::filesystem::path& game_root, std::string_view path,
                          std::span<const std::filesystem::path> external_roots,
                          const ForeignCopyCheck& check = {});

// Whether the folder can be listed and has at least one entry.
bool dir_has_entries(const std::filesystem::path& dir);

// "{game root}/libraries/net/neoforged/neoforge/{v}/neoforge-{v}-universal.jar"
std::filesystem::path neoforge_universal_jar_path(const std::filesystem::path& game_root, std::string_view v);

// Makes the instance document name its own JAR through "${version_name}": in "arguments" / "jvm"
// the "-DignoreList=" element loses "${version_name}.jar", "{name}.jar" and empty items, and the
// client JAR element points at "${library_directory}/../${version_name}.jar" (put first when
// missing). `doc` is the document at `path` as read: it is patched in place, and the file is
// rewritten only when something changed; a document without a "jvm" list is left. Failures:
// "序列化 ASCII 版本元数据别名失败: {e}", "写回 ASCII 版本元数据别名失败: {e}".
Result<void> patch_alias_version_jvm_args(const std::filesystem::path& path, nlohmann::ordered_json& doc,
                                          std::string_view version_name);

// Why the document that patch works on could not be had: "读取 ASCII 版本元数据别名失败: {cause}"
// (Io) for a file that cannot be read, "解析 ASCII 版本元数据别名失败: {cause}" (Json) for one that is
// not JSON.
Error alias_document_failure(const JsonFileFailure& failure);

}  // namespace vornic::loaders
