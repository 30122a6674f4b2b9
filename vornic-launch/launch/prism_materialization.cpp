/*
 * Turns a Prism instance's component list into a launchable setup in the game folder.
 * parse_prism_components reads the "mmc-pack.json" components into a game version, a loader and a
 * version id. materialize_prism_instance then writes a generated version document under that id
 * unless an installer-written one already stands there. It also copies the vanilla client JAR from
 * Prism's library tree and links Prism's assets, or copies only their indexes. Version documents
 * are read through the caller's JsonDocuments cache, which is kept in step with each write. The
 * returned config names the document, folder and versions the later launch steps use.
 */
#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/prism_materialization.h"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/json_write.h"
#include "vornic-launch/launch/internal/file_copy.h"
#include "vornic-launch/launch/internal/json_members.h"

namespace vornic::launch {
namespace fs = std::filesystem;
using loaders::Loader;
using nlohmann::ordered_json;

namespace {

// One known loader component: the "uid" Prism lists, the loader text written into the generated
// document, and the loader it maps to.
struct LoaderComponent {
  std::string_view uid;
  std::string_view text;
  Loader loader;
};

constexpr std::array<LoaderComponent, 4> kLoaderComponents = {{
    {"net.minecraftforge", "forge", Loader::Forge},
    {"net.neoforged", "neoforge", Loader::NeoForge},
    {"net.fabricmc.fabric-loader", "fabric", Loader::Fabric},
    {"org.quiltmc.quilt-loader", "quilt", Loader::Quilt},
}};

// Main classes that show a loader installer wrote the document; it is then kept.
constexpr std::array<std::string_view, 5> kInstallerMainClassMarks = {"BootstrapLauncher", "cpw.mods",
                                                                      "net.minecraftforge", "fabric", "quilt"};

// Builds the id that names both "<id>.json" and "<id>.jar". For example, Forge with game "1.20.1"
// and loader "47.2.0" gives "1.20.1-forge-47.2.0". NeoForge "21.1.1" gives "neoforge-21.1.1",
// without the game version, and vanilla is the bare game version.
std::string version_id_of(const PrismComponents& c) {
  switch (c.loader) {
    case Loader::Forge: return fmt::format("{}-forge-{}", c.minecraft_version, c.loader_version);
    case Loader::NeoForge: return fmt::format("neoforge-{}", c.loader_version);
    case Loader::Fabric: return fmt::format("fabric-{}-{}", c.minecraft_version, c.loader_version);
    case Loader::Quilt: return fmt::format("quilt-{}-{}", c.minecraft_version, c.loader_version);
    default: return c.minecraft_version;
  }
}

bool keeps_installer_document(const JsonDocument& doc) {
  // A missing or unparseable document is not kept, so a generated one replaces it.
  if (!doc) return false;
  auto main_class = internal::text_member(*doc, "mainClass");
  if (!main_class) return false;
  for (std::string_view mark : kInstallerMainClassMarks) {
    // This is a substring match, so a main class in a "net.fabricmc" package counts through the
    // "fabric" mark.
    if (main_class->find(mark) != std::string::npos) return true;
  }
  return false;
}

// Without a link, the indexes are enough: the installer fetches missing objects.
void copy_asset_indexes(const fs::path& prism_root, const fs::path& game_folder) {
  // When the index folder cannot be listed, nothing is copied. Only regular files are taken
  // (symbolic links are skipped), and a failed copy is ignored so the remaining indexes still get
  // copied.
  std::error_code ec;
  const fs::path source = prism_root / "assets" / "indexes";
  auto names = platform::list_dir_sorted(source);
  if (!names) return;
  const fs::path target = game_folder / "assets" / "indexes";
  for (const std::string& name : *names) {
    if (!fs::is_regular_file(fs::symlink_status(source / name, ec))) continue;
    (void)internal::copy_keeping_time(source / name, target / name);
  }
}

}  // namespace

LaunchResult<PrismComponents> parse_prism_components(const ordered_json& doc) {
  const ordered_json* list = internal::member(doc, "components");
  if (!list || !list->is_array()) return launch_fail(LaunchErrorKind::PrismNoComponentList);

  PrismComponents out;
  bool any = false;
  for (const ordered_json& component : *list) {
    auto uid = internal::text_member(component, "uid");
    // Entries without a text "uid" are ignored and do not count toward the "any components" check.
    if (!uid) continue;
    any = true;
    // The version falls back to "cachedVersion", then to an empty text.
    std::string version = internal::text_member(component, "version")
                              .value_or(internal::text_member(component, "cachedVersion").value_or(""));
    if (*uid == "net.minecraft") {
      out.minecraft_version = std::move(version);
      continue;
    }
    // When several loader components appear, the last one in the list sets the loader and its
    // version.
    for (const LoaderComponent& known : kLoaderComponents) {
      if (*uid != known.uid) continue;
      out.loader_text = known.text;
      out.loader = known.loader;
      out.loader_version = version;
    }
  }
  if (!any) return launch_fail(LaunchErrorKind::PrismNoComponents);
  if (out.minecraft_version.empty()) return launch_fail(LaunchErrorKind::PrismNoMinecraft);
  // Both versions become part of file names below the game folder.
  for (const std::string* v : {&out.minecraft_version, &out.loader_version}) {
    if (!v->empty() && !core::is_plain_file_name(*v)) {
      return launch_fail(LaunchErrorKind::PrismComponentVersionInvalid, *v);
    }
  }
  out.version_id = version_id_of(out);
  return out;
}

namespace {

ordered_json prism_version_json(const PrismComponents& c) {
  ordered_json game = ordered_json::array();
  // Only Forge and NeoForge get game arguments, naming the loader version and the game version;
  // the other loaders get an empty list.
  if (c.loader == Loader::Forge || c.loader == Loader::NeoForge) {
    game = ordered_json::array({c.loader == Loader::Forge ? "--fml.forgeVersion" : "--fml.neoForgeVersion",
                                c.loader_version, "--fml.mcVersion", c.minecraft_version});
  }
  ordered_json doc = ordered_json::object();
  doc["arguments"] = ordered_json{{"game", game}};
  doc["id"] = c.version_id;
  // "launcherGenerated" marks this launcher's kind of document; version_document_probe ranks such
  // documents below installer-written ones.
  doc["launcherGenerated"] = true;
  doc["launcherLoader"] = c.loader_text;
  doc["launcherLoaderVersion"] = c.loader_version;
  doc["launcherMinecraftVersion"] = c.minecraft_version;
  doc["libraries"] = ordered_json::array();
  doc["mainClass"] = "net.minecraft.client.main.Main";
  return doc;
}

}  // namespace

LaunchResult<LocalLaunchConfig> materialize_prism_instance(const fs::path& prism_root, const fs::path& instance_folder,
                                                           const fs::path& game_folder, const platform::LogSink& log,
                                                           JsonDocuments& documents) {
  const fs::path pack_path = instance_folder / "mmc-pack.json";
  // The pack is read through the cache; a failed read tells an unreadable file apart from one that
  // is not valid JSON.
  const JsonDocument& pack = documents.read(pack_path);
  if (!pack) {
    if (pack.error().unreadable) {
      return launch_fail(LaunchErrorKind::PrismPackUnreadable, pack_path.string(), pack.error().cause);
    }
    return launch_fail(LaunchErrorKind::PrismPackInvalid, {}, pack.error().cause);
  }
  auto components = parse_prism_components(*pack);
  if (!components) return tl::unexpected(components.error());
  const PrismComponents& c = *components;

  std::error_code ec;
  fs::create_directories(game_folder, ec);
  if (ec) return launch_fail(LaunchErrorKind::PrismGameDirCreate, game_folder.string(), ec.message());

  const fs::path doc_path = game_folder / (c.version_id + ".json");
  // An installer-written document under the same id is kept as it stands; only otherwise is the
  // generated document written.
  if (!keeps_installer_document(documents.read(doc_path))) {
    ordered_json generated;
    try {
      generated = prism_version_json(c);
    } catch (const nlohmann::json::exception& e) {
      return launch_fail(LaunchErrorKind::PrismDocumentSerialize, {}, e.what());
    }
    // Rewritten only when its bytes change: the install marker keys on the document's time, so
    // an unchanged instance stays installed (and launches from its kept metadata when offline).
    const std::string* current = documents.text(doc_path);
    // The predicate compares the serialized text with the cached text. With no cached text it
    // always allows the write; with equal text it refuses it.
    auto written = core::json::write_pretty_atomic(doc_path, generated, platform::kDefaultFileMode,
                                                   [&](std::string_view doc) { return !current || *current != doc; });
    using Step = core::json::WriteError::Step;
    if (!written && written.error().step == Step::Serialize) {
      return launch_fail(LaunchErrorKind::PrismDocumentSerialize, {}, written.error().message);
    }
    if (!written && written.error().step == Step::Write) {
      // The cached entry is dropped, so later reads of doc_path go back to disk instead of relying
      // on the copy read before the failed write.
      documents.forget(doc_path);
      return launch_fail(LaunchErrorKind::PrismDocumentWrite, doc_path.string(), written.error().message);
    }
    // On success the cache holds the generated document, so later reads in this launch get it
    // without parsing the file again.
    if (written) documents.keep(doc_path, std::move(generated));
  }

  // Only a vanilla instance gets its client JAR here. A missing source is passed over without
  // failing, and a target that copy_is_stale does not report as stale is left alone.
  if (c.loader == Loader::Vanilla) {
    const std::string& v = c.minecraft_version;
    const fs::path source = prism_root / "libraries" / "com" / "mojang" / "minecraft" / v /
                            fmt::format("minecraft-{}-client.jar", v);
    const fs::path target = game_folder / (c.version_id + ".jar");
    if (fs::is_regular_file(source, ec) && internal::copy_is_stale(source, target)) {
      if (auto copied = internal::copy_keeping_time(source, target); !copied) {
        return launch_fail(LaunchErrorKind::PrismClientCopy, source.string(), copied.error(), target.string());
      }
    }
  }

  const fs::path assets = game_folder / "assets";
  // symlink_status makes even a dangling link at "assets" count as present, so an existing entry
  // there is never replaced.
  if (fs::is_directory(prism_root / "assets", ec) && !fs::exists(fs::symlink_status(assets, ec))) {
    // When the link cannot be made, only the indexes are copied, and only if Prism has an
    // "indexes" folder; no objects are copied.
    if (!platform::create_symlink(fs::absolute(prism_root / "assets"), assets)) {
      if (fs::is_directory(prism_root / "assets" / "indexes", ec)) {
        fs::create_directories(assets / "indexes", ec);
        if (ec) return launch_fail(LaunchErrorKind::PrismIndexesCreate, {}, ec.message());
        copy_asset_indexes(prism_root, game_folder);
      }
    }
  }

  log(fmt::format("[LAUNCH] Prism instance materialized: version={} loader={} mc={}", c.version_id,
                  loaders::loader_name(c.loader), c.minecraft_version));
  // The config points the launch at the game folder and at the document that was written or kept
  // above.
  LocalLaunchConfig config;
  config.version_name = c.version_id;
  config.version_json_path = doc_path;
  config.game_root = game_folder;
  config.loader_version = c.loader_version;
  config.game_version = c.minecraft_version;
  config.loader = c.loader;
  return config;
}

}  // namespace vornic::launch
