/*
 * Copies the version document and JAR that the Forge installer left under its own version id onto
 * the instance's version name. sync_forge_version checks that the installer's JSON exists, copies
 * it over the instance's document, then rewrites that copy's id and marks it as
 * launcher-generated. The JAR is then refreshed from the Forge one, kept when only the instance
 * has one, or written as an empty archive when neither exists. Each failure comes back as a Result
 * carrying a display text and a kind.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-loaders/loader_outputs.h"
#include "vornic-core/json.h"
#include "vornic-core/json_write.h"

namespace vornic::loaders {

namespace fs = std::filesystem;

namespace {

// An archive of no entries: the end-of-central-directory record alone.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

// Reads the copied document and requires a JSON object. It sets the id to the instance's version
// name, adds the launcher's loader markers and writes the document back atomically; a serialize
// failure is Json, any other write failure Io.
Result<void> mark_as_launcher_version(const fs::path& path, const LocalLaunchConfig& ctx) {
  auto text = vornic::platform::read_file(path);
  if (!text) return fail(ErrorKind::Io, fmt::format("读取 Forge 版本元数据失败: {}", text.error().message));
  auto value = vornic::core::json::parse(*text);
  if (!value) return fail(ErrorKind::Json, fmt::format("解析 Forge 版本元数据失败: {}", value.error().message));
  nlohmann::ordered_json doc = value->to_nlohmann();
  if (!doc.is_object()) return fail(ErrorKind::Json, "解析 Forge 版本元数据失败: not a JSON object");
  doc["id"] = ctx.version_name;
  doc["launcherGenerated"] = true;
  doc["launcherLoader"] = "forge";
  doc["launcherLoaderVersion"] = ctx.loader_version;
  doc["launcherMinecraftVersion"] = ctx.game_version;
  auto written = vornic::core::json::write_pretty_atomic(path, doc);
  if (written) return {};
  if (written.error().step == vornic::core::json::WriteError::Step::Serialize) {
    return fail(ErrorKind::Json, fmt::format("序列化 Forge 版本元数据失败: {}", written.error().message));
  }
  return fail(ErrorKind::Io, fmt::format("写回 Forge 版本元数据失败: {}", written.error().message));
}

// Parent folders are created first, so the JAR can be written into an instance folder that does
// not exist yet.
Result<void> write_placeholder_jar(const fs::path& jar) {
  std::error_code ec;
  fs::create_directories(jar.parent_path(), ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建启动 JAR 目录失败: {}", ec.message()));
  std::FILE* f = std::fopen(jar.c_str(), "wb");
  if (f == nullptr) return fail(ErrorKind::Io, fmt::format("创建启动占位 JAR 失败: {}", std::strerror(errno)));
  const bool written = std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, f) == sizeof kEmptyZip;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return fail(ErrorKind::Io, fmt::format("写入启动占位 JAR 失败: {}", std::strerror(errno)));
  return {};
}

}  // namespace

Result<void> sync_forge_version(const LocalLaunchConfig& ctx) {
  using namespace loader_paths;
  const fs::path forge_json = forge_version_json_path(ctx.game_root, ctx.game_version, ctx.loader_version);
  std::error_code ec;
  // An error from exists counts as absence, so a path that cannot be checked is reported as
  // Missing.
  if (!fs::exists(forge_json, ec)) return fail(ErrorKind::Missing, fmt::format("Forge installer 未生成版本 JSON: {}", forge_json.string()));
  const fs::path json = instance_json_path(ctx);
  fs::copy_file(forge_json, json, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("同步 Forge 版本 JSON 失败: {}", ec.message()));
  if (auto marked = mark_as_launcher_version(json, ctx); !marked) return marked;

  const fs::path forge_jar =
      forge_version_dir(ctx.game_root, ctx.game_version, ctx.loader_version) /
      fmt::format("{}.jar", forge_version_id(ctx.game_version, ctx.loader_version));
  const fs::path jar = instance_jar_path(ctx);
  if (fs::exists(forge_jar, ec)) {
    if (auto copied = refresh_copy(forge_jar, jar); !copied) {
      return fail(ErrorKind::Io, fmt::format("同步 Forge 版本 JAR 失败: {}", copied.error().message));
    }
    return {};
  }
  // Without a Forge JAR, an instance JAR that is already present is kept as it is.
  if (fs::exists(jar, ec)) return {};
  return write_placeholder_jar(jar);
}

}  // namespace vornic::loaders
