#include "vornic-loaders/launch_files.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/safe_path.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kIgnoreList = "-DignoreList=";
constexpr std::string_view kClientJar = "-Dminecraft.client.jar=${library_directory}/../";

const ordered_json* member(const ordered_json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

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

}  // namespace

std::vector<fs::path> external_library_roots(const std::optional<fs::path>& data_home,
                                             const std::optional<fs::path>& home) {
  std::vector<fs::path> candidates;
  if (data_home) candidates.push_back(*data_home / "PrismLauncher" / "libraries");
  if (home) {
    candidates.push_back(*home / ".var" / "app" / "org.prismlauncher.PrismLauncher" / "data" / "PrismLauncher" /
                         "libraries");
  }
  std::vector<fs::path> found;
  std::error_code ec;
  for (const fs::path& p : candidates) {
    if (fs::is_directory(p, ec)) found.push_back(p);
  }
  return found;
}

std::optional<ordered_json> read_json_value_file(const fs::path& path) {
  auto text = vornic::platform::read_file(path);
  if (!text) return std::nullopt;
  auto value = vornic::core::json::parse(*text);
  if (!value) return std::nullopt;
  return value->to_nlohmann();
}

std::optional<std::string> find_game_arg_value(const ordered_json& doc, std::string_view flag) {
  const ordered_json* args = member(doc, "arguments");
  const ordered_json* game = args ? member(*args, "game") : nullptr;
  if (!game || !game->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < game->size(); ++i) {
    const ordered_json& item = (*game)[i];
    if (item.is_string() && item.get_ref<const std::string&>() == flag) {
      if (i + 1 < game->size() && (*game)[i + 1].is_string()) return (*game)[i + 1].get<std::string>();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<LibraryArtifact> library_artifact(const ordered_json& library, std::string_view libraries_base) {
  const ordered_json* name = member(library, "name");
  LibraryArtifact out;
  if (name && name->is_string()) out.name = name->get<std::string>();
  const ordered_json* downloads = member(library, "downloads");
  const ordered_json* artifact = downloads ? member(*downloads, "artifact") : nullptr;
  if (artifact) {
    const ordered_json* url = member(*artifact, "url");
    const ordered_json* path = member(*artifact, "path");
    if (!url || !url->is_string() || !path || !path->is_string()) return std::nullopt;
    out.url = url->get<std::string>();
    out.path = path->get<std::string>();
    if (const ordered_json* sha1 = member(*artifact, "sha1"); sha1 && sha1->is_string()) out.sha1 = sha1->get<std::string>();
    if (const ordered_json* size = member(*artifact, "size"); size && size->is_number_unsigned()) {
      out.size = size->get<std::uint64_t>();
    }
    return out;
  }
  auto path = vornic::loaders::maven_jar_path(out.name);
  if (!path) return std::nullopt;
  out.path = *path;
  out.url = fmt::format("{}/{}", libraries_base, *path);
  return out;
}

bool library_file_present(const fs::path& game_root, std::string_view path,
                          std::span<const fs::path> external_roots) {
  auto relative = vornic::core::safe_relative_path(path);
  if (!relative) return false;
  std::error_code ec;
  if (fs::exists(game_root / "libraries" / *relative, ec)) return true;
  return std::any_of(external_roots.begin(), external_roots.end(),
                     [&](const fs::path& root) { return fs::exists(root / *relative, ec); });
}

fs::path neoforge_universal_jar_path(const fs::path& game_root, std::string_view v) {
  return game_root / "libraries" / "net" / "neoforged" / "neoforge" / std::string(v) /
         fmt::format("neoforge-{}-universal.jar", v);
}

FileStepResult<void> patch_alias_version_jvm_args(const fs::path& path, std::string_view name) {
  auto text = vornic::platform::read_file(path);
  if (!text) return file_step_fail(FileStepErrorKind::Io, fmt::format("读取 ASCII 版本元数据别名失败: {}", text.error().message));
  auto value = vornic::core::json::parse(*text);
  if (!value) return file_step_fail(FileStepErrorKind::Json, fmt::format("解析 ASCII 版本元数据别名失败: {}", value.error().message));
  ordered_json doc = value->to_nlohmann();
  ordered_json* args = doc.is_object() && doc.contains("arguments") ? &doc["arguments"] : nullptr;
  if (!args || !args->is_object() || !args->contains("jvm") || !(*args)["jvm"].is_array()) return {};
  ordered_json& jvm = (*args)["jvm"];

  const std::string own_jar = fmt::format("{}.jar", name);
  const std::string alias = fmt::format("{}${{version_name}}.jar", kClientJar);
  const std::string named = fmt::format("{}{}", kClientJar, own_jar);
  bool changed = false;
  for (ordered_json& item : jvm) {
    if (!item.is_string()) continue;
    const std::string& s = item.get_ref<const std::string&>();
    if (s.starts_with(kIgnoreList)) {
      std::string rewritten =
          std::string(kIgnoreList) + joined_without(std::string_view(s).substr(kIgnoreList.size()), "${version_name}.jar", own_jar);
      if (rewritten != s) item = rewritten, changed = true;
      break;
    }
  }
  for (ordered_json& item : jvm) {
    if (item.is_string() && item.get_ref<const std::string&>() == named) item = alias, changed = true;
  }
  if (std::none_of(jvm.begin(), jvm.end(), [&](const ordered_json& i) { return i.is_string() && i == alias; })) {
    jvm.insert(jvm.begin(), alias);
    changed = true;
  }
  if (!changed) return {};
  std::string out;
  try {
    out = vornic::core::json::dump_pretty(doc);
  } catch (const nlohmann::json::exception& e) {
    return file_step_fail(FileStepErrorKind::Json, fmt::format("序列化 ASCII 版本元数据别名失败: {}", e.what()));
  }
  if (auto written = vornic::platform::write_file_atomic(path, out); !written) {
    return file_step_fail(FileStepErrorKind::Io, fmt::format("写回 ASCII 版本元数据别名失败: {}", written.error().message));
  }
  return {};
}

}  // namespace vornic::loaders
