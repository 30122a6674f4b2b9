/*
 * Builds the fixed paths of the NeoForge and Forge installer outputs and of the instance's own
 * files, plus the steps that copy, vet and mark them. Paths are plain joins without checks;
 * check_launch_names is where the one-plain-name rule for the version strings is enforced.
 */
#include "vornic-loaders/loader_outputs.h"

#include <system_error>

#include <fmt/format.h>

#include "vornic-core/json_write.h"
#include "vornic-core/safe_path.h"
#include "vornic-loaders/json_file.h"

namespace vornic::loaders {

namespace fs = std::filesystem;

namespace loader_paths {

fs::path neoforge_version_jar_path(const fs::path& root, std::string_view v) {
  // Example: v "21.1.5" gives root/versions/neoforge-21.1.5/neoforge-21.1.5.jar.
  return root / "versions" / fmt::format("neoforge-{}", v) / fmt::format("neoforge-{}.jar", v);
}

fs::path neoforge_version_json_path(const fs::path& root, std::string_view v) {
  return root / "versions" / fmt::format("neoforge-{}", v) / fmt::format("neoforge-{}.json", v);
}

fs::path neoforge_client_jar_path(const fs::path& root, std::string_view v) {
  return root / "libraries" / "net" / "neoforged" / "neoforge" / std::string(v) /
         fmt::format("neoforge-{}-client.jar", v);
}

std::string forge_version_id(std::string_view mc, std::string_view v) { return fmt::format("{}-forge-{}", mc, v); }

fs::path forge_version_dir(const fs::path& root, std::string_view mc, std::string_view v) {
  return root / "versions" / forge_version_id(mc, v);
}

fs::path forge_version_json_path(const fs::path& root, std::string_view mc, std::string_view v) {
  // Example: mc "1.20.1", v "47.2.0" gives versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json.
  return forge_version_dir(root, mc, v) / fmt::format("{}.json", forge_version_id(mc, v));
}

fs::path forge_installer_path(const fs::path& root, std::string_view mc, std::string_view v) {
  return root / ".forge" / fmt::format("forge-{}-{}-installer.jar", mc, v);
}

fs::path instance_json_path(const LocalLaunchConfig& ctx) {
  // The instance files sit directly in the game root, not under "versions".
  return ctx.game_root / fmt::format("{}.json", ctx.version_name);
}

fs::path instance_jar_path(const LocalLaunchConfig& ctx) {
  return ctx.game_root / fmt::format("{}.jar", ctx.version_name);
}

}  // namespace loader_paths

Result<void> refresh_copy(const fs::path& source, const fs::path& target) {
  std::error_code source_ec;
  std::error_code target_ec;
  // Errors are kept rather than thrown; a missing target leaves an error code and so forces the
  // copy.
  const auto source_size = fs::file_size(source, source_ec);
  const auto target_size = fs::file_size(target, target_ec);
  // Equal readable sizes count as current even when contents differ.
  if (!source_ec && !target_ec && source_size == target_size) return {};
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ErrorKind::Io, ec.message());
  return {};
}

Result<void> check_launch_names(const LocalLaunchConfig& ctx) {
  for (std::string_view name : {std::string_view(ctx.version_name), std::string_view(ctx.game_version),
                                std::string_view(ctx.loader_version)}) {
    // Checked in the order version name, game version, loader version; the first unsafe one is
    // reported.
    if (!vornic::core::is_plain_file_name(name)) return fail(ErrorKind::UnsafeName, fmt::format("版本名称不安全: {}", name));
  }
  return {};
}

Result<void> mark_as_launcher_document(const fs::path& path, const LocalLaunchConfig& ctx, std::string_view loader,
                                       std::string_view label) {
  // Unreadable files fail as Io and unparsable ones as Json, each message naming `label`.
  JsonDocument doc = read_json_file(path);
  if (!doc) {
    if (doc.error().unreadable) return fail(ErrorKind::Io, fmt::format("读取 {} 版本元数据失败: {}", label, doc.error().cause));
    return fail(ErrorKind::Json, fmt::format("解析 {} 版本元数据失败: {}", label, doc.error().cause));
  }
  return mark_as_launcher_document(path, std::move(*doc), ctx, loader, label);
}

Result<void> mark_as_launcher_document(const fs::path& path, nlohmann::ordered_json doc, const LocalLaunchConfig& ctx,
                                       std::string_view loader, std::string_view label) {
  // Only an object can take the launcher keys; any other JSON fails before a write.
  if (!doc.is_object()) return fail(ErrorKind::Json, fmt::format("解析 {} 版本元数据失败: not a JSON object", label));
  doc["id"] = ctx.version_name;
  doc["launcherGenerated"] = true;
  doc["launcherLoader"] = std::string(loader);
  doc["launcherLoaderVersion"] = ctx.loader_version;
  doc["launcherMinecraftVersion"] = ctx.game_version;
  // A serialization failure is reported as Json; failure at any other write step is Io.
  auto written = vornic::core::json::write_pretty_atomic(path, doc);
  if (written) return {};
  if (written.error().step == vornic::core::json::WriteError::Step::Serialize) {
    return fail(ErrorKind::Json, fmt::format("序列化 {} 版本元数据失败: {}", label, written.error().message));
  }
  return fail(ErrorKind::Io, fmt::format("写回 {} 版本元数据失败: {}", label, written.error().message));
}

}  // namespace vornic::loaders
