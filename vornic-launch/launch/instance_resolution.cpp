#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/instance_resolution.h"

#include <cctype>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/text.h"
#include "vornic-launch/launch/internal/json_members.h"
#include "vornic-launch/launch/launch_alias.h"
#include "vornic-launch/launch/prism_materialization.h"
#include "vornic-launch/launch/version_document_probe.h"
#include "vornic-loaders/launch_files.h"
#include "vornic-loaders/loader_outputs.h"

namespace vornic::launch {
namespace fs = std::filesystem;
using loaders::Loader;

namespace {

std::optional<Loader> loader_from_text(const std::string& text) {
  const std::string lower = core::ascii_lower(text);
  if (lower == "fabric") return Loader::Fabric;
  if (lower == "quilt") return Loader::Quilt;
  if (lower == "neoforge") return Loader::NeoForge;
  if (lower == "forge") return Loader::Forge;
  if (lower == "vanilla") return Loader::Vanilla;
  return std::nullopt;
}

// The document directly in `game_root` when a NeoForge or Forge installer has already left its
// own document for that very loader under "versions": that one is the installer's product, which
// the loader step copies onto the root's document, and the instance's install marker and kept
// metadata are named after the root's document.
std::optional<fs::path> installed_loader_document(const fs::path& game_root, JsonDocuments& documents) {
  auto own = probe_version_dir(game_root, documents);
  if (!own) return std::nullopt;
  const JsonDocument& doc = documents.read(*own);
  if (!doc) return std::nullopt;
  auto detected = detect_loader(*doc);
  if (!detected) return std::nullopt;
  const std::string& mc = detected->minecraft_version;
  const std::string& v = detected->loader_version;
  // Both come from the document and become folder and file names.
  if (!core::is_plain_file_name(mc) || !core::is_plain_file_name(v)) return std::nullopt;
  fs::path installed;
  if (detected->loader == Loader::NeoForge) {
    installed = loaders::loader_paths::neoforge_version_json_path(game_root, v);
  } else if (detected->loader == Loader::Forge) {
    installed = loaders::loader_paths::forge_version_json_path(game_root, mc, v);
  } else {
    return std::nullopt;
  }
  std::error_code ec;
  if (!fs::is_regular_file(installed, ec)) return std::nullopt;
  return own;
}

}  // namespace

LaunchResult<fs::path> find_game_root(const fs::path& instance_dir, JsonDocuments& documents) {
  if (has_launchable_version_json(instance_dir, documents)) return instance_dir;
  auto names = platform::list_dir_sorted(instance_dir);
  if (!names) return launch_fail(LaunchErrorKind::InstanceDirUnlistable, {}, names.error().message);
  for (const std::string& name : *names) {
    if (name == ".launch-root") continue;
    const fs::path candidate = instance_dir / name;
    std::error_code ec;
    if (fs::is_directory(candidate, ec) && has_launchable_version_json(candidate, documents)) return candidate;
  }
  return launch_fail(LaunchErrorKind::NoGameRoot);
}

LaunchResult<fs::path> find_game_root(const fs::path& instance_dir) {
  JsonDocuments documents;
  return find_game_root(instance_dir, documents);
}

LaunchResult<fs::path> choose_version_document(const fs::path& game_root, bool is_instance_dir,
                                               JsonDocuments& documents) {
  if (auto found = installed_loader_document(game_root, documents)) return *found;
  if (auto found = find_version_json_candidates(game_root, documents)) return *found;
  if (auto found = probe_version_dir(game_root, documents)) return *found;
  if (is_instance_dir) {
    // An alias root links back to the real root under "runtime".
    if (auto found = find_version_json_candidates(game_root / "runtime", documents)) return *found;
    if (auto found = probe_version_dir(game_root / "runtime", documents)) return *found;
  }
  return launch_fail(LaunchErrorKind::NoVersionDocument);
}

LaunchResult<fs::path> choose_version_document(const fs::path& game_root, bool is_instance_dir) {
  JsonDocuments documents;
  return choose_version_document(game_root, is_instance_dir, documents);
}

LaunchResult<DetectedLoader> detect_loader(const nlohmann::ordered_json& doc) {
  if (auto text = internal::text_member(doc, "launcherLoader")) {
    auto game = internal::text_member(doc, "launcherMinecraftVersion");
    if (!game) game = internal::text_member(doc, "id");
    if (game) {
      if (auto loader = loader_from_text(*text)) {
        return DetectedLoader{*loader, internal::text_member(doc, "launcherLoaderVersion").value_or(""), *game};
      }
    }
  }
  for (const auto& [flag, loader] : {std::pair{"--fml.neoForgeVersion", Loader::NeoForge},
                                     std::pair{"--fml.forgeVersion", Loader::Forge}}) {
    if (auto version = loaders::find_game_arg_value(doc, flag)) {
      auto game = loaders::find_game_arg_value(doc, "--fml.mcVersion");
      if (!game) return launch_fail(LaunchErrorKind::MissingMcVersion);
      return DetectedLoader{loader, *version, *game};
    }
  }
  if (auto id = internal::text_member(doc, "id"); id && !id->empty() && id->front() >= '0' && id->front() <= '9') {
    return DetectedLoader{Loader::Vanilla, "", *id};
  }
  return launch_fail(LaunchErrorKind::UnrecognisedVersion);
}

LaunchResult<LocalLaunchConfig> resolve_local_launch_config(const InstanceToResolve& instance,
                                                            const platform::LogSink& log, JsonDocuments& documents) {
  if (instance.prism) {
    return materialize_prism_instance(instance.prism->root, instance.prism->instance_folder,
                                      instance.prism->instance_folder / "minecraft", log, documents);
  }
  auto game_root = find_game_root(instance.instance_dir, documents);
  if (!game_root) return tl::unexpected(game_root.error());
  auto document = choose_version_document(*game_root, *game_root == instance.instance_dir, documents);
  if (!document) return tl::unexpected(document.error());
  auto alias =
      prepare_launch_alias(*game_root, *document, instance.instance_name, instance.launch_roots, log, documents);
  if (!alias) return tl::unexpected(alias.error());

  LocalLaunchConfig config;
  config.version_name = alias->version_name;
  config.game_root = alias->game_dir;
  config.version_json_path = config.game_root / (config.version_name + ".json");
  // Without an alias this is the document chosen above, already read; an alias's copy is new.
  const JsonDocument& doc = documents.read(config.version_json_path);
  if (!doc) {
    return launch_fail(doc.error().unreadable ? LaunchErrorKind::VersionDocumentUnreadable
                                              : LaunchErrorKind::VersionDocumentInvalid,
                       {}, doc.error().cause);
  }
  auto detected = detect_loader(*doc);
  if (!detected) return tl::unexpected(detected.error());
  config.loader = detected->loader;
  config.loader_version = detected->loader_version;
  config.game_version = detected->minecraft_version;
  return config;
}

LaunchResult<LocalLaunchConfig> resolve_local_launch_config(const InstanceToResolve& instance,
                                                            const platform::LogSink& log) {
  JsonDocuments documents;
  return resolve_local_launch_config(instance, log, documents);
}

}  // namespace vornic::launch
