/*
 * Builds the launch version document for a pack's loader and writes it with a placeholder JAR
 * beside it. Each format's entry point first detects the loader, from a Modrinth dependency map or
 * a CurseForge mod loader list, into LaunchMetadata. write_metadata then checks the id as a file
 * name and removes other documents flagged "launcherGenerated" along with their untouched
 * placeholders. It writes "{id}.json" atomically and creates "{id}.jar" only where nothing stands.
 */
#include "vornic-packs/launch_metadata.h"

#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/json_write.h"
#include "vornic-packs/internal/os_error.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// The placeholder JAR's whole content: 22 bytes, those not listed zero; a JAR is removed as ours
// only while it still matches these bytes exactly.
constexpr char kPlaceholder[22] = {0x50, 0x4B, 0x05, 0x06};

std::string_view loader_name(PackLoader l) {
  switch (l) {
    case PackLoader::NeoForge: return "neoforge";
    case PackLoader::Forge: return "forge";
    case PackLoader::Fabric: return "fabric";
    case PackLoader::Quilt: return "quilt";
    case PackLoader::Vanilla: return "vanilla";
  }
  // Reached only for a value outside the listed enumerators.
  return "vanilla";
}


// Removes earlier generated documents (and their untouched placeholders) other than `keep`.
void remove_other_generated(const fs::path& dir, const std::string& keep) {
  // An unreadable folder removes nothing. A document is skipped, never failed on, when it is a
  // link, unreadable, not a JSON object, or lacks a true "launcherGenerated" boolean.
  auto names = platform::list_dir_sorted(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.ends_with(".json") || name == keep + ".json") continue;
    fs::path doc = dir / name;
    if (platform::is_symlink(doc)) continue;
    auto text = platform::read_file(doc);
    if (!text) continue;
    auto parsed = core::json::parse(*text);
    if (!parsed || parsed->kind() != core::json::Value::Kind::Object) continue;
    const core::json::Value* flag = parsed->find("launcherGenerated");
    if (flag == nullptr || flag->kind() != core::json::Value::Kind::Bool || !flag->as_bool()) continue;
    std::error_code ec;
    fs::remove(doc, ec);
    // Drops the five characters of ".json": "fabric-1.20.1-0.15.0.json" gives
    // "fabric-1.20.1-0.15.0.jar".
    fs::path jar = dir / (name.substr(0, name.size() - 5) + ".jar");
    auto bytes = platform::read_file(jar);
    // A linked JAR, or one whose bytes differ from the placeholder, stays; removal errors are
    // ignored.
    if (!platform::is_symlink(jar) && bytes && *bytes == placeholder_jar_bytes()) fs::remove(jar, ec);
  }
}

// The version document a launch reads for the pack's loader; "launcherGenerated" marks it as ours.
nlohmann::ordered_json version_document(const LaunchMetadata& meta) {
  // Vanilla, Fabric and Quilt get an empty game argument list; only Forge and NeoForge pass their
  // loader and Minecraft versions as FML arguments.
  nlohmann::ordered_json game = nlohmann::ordered_json::array();
  if (meta.loader == PackLoader::NeoForge) {
    game = {"--fml.neoForgeVersion", meta.loader_version, "--fml.mcVersion", meta.minecraft_version};
  } else if (meta.loader == PackLoader::Forge) {
    game = {"--fml.forgeVersion", meta.loader_version, "--fml.mcVersion", meta.minecraft_version};
  }
  nlohmann::ordered_json doc;
  doc["arguments"] = {{"game", game}};
  doc["id"] = meta.id();
  doc["launcherGenerated"] = true;
  doc["launcherLoader"] = std::string(loader_name(meta.loader));
  // Vanilla records an empty loader version even when loader_version holds text.
  doc["launcherLoaderVersion"] = meta.loader == PackLoader::Vanilla ? std::string() : meta.loader_version;
  doc["launcherMinecraftVersion"] = meta.minecraft_version;
  doc["libraries"] = nlohmann::ordered_json::array();
  doc["mainClass"] = "net.minecraft.client.main.Main";
  return doc;
}

struct WriterTexts {
  std::string_view serialise;
  std::string_view write;
};

// game_version becomes the result's first field as given, not taken from meta; for CurseForge it
// is the untrimmed text while the id uses the trimmed version.
Result<WrittenLaunchMetadata> write_metadata(const fs::path& dir, const LaunchMetadata& meta,
                                             std::string game_version, const WriterTexts& texts) {
  std::string id = meta.id();
  // Checked before any removal, so an id that is no usable file name deletes nothing.
  if (auto ok = check_document_id(id); !ok) return tl::unexpected(ok.error());
  remove_other_generated(dir, id);
  fs::path doc = dir / (id + ".json");
  // A serialisation failure is a Format error, any other write failure an Io error; each text
  // takes the message in its one placeholder.
  if (auto w = core::json::write_pretty_atomic(doc, version_document(meta)); !w) {
    if (w.error().step == core::json::WriteError::Step::Serialize) {
      return fail(ErrorKind::Format, fmt::format(fmt::runtime(texts.serialise), w.error().message));
    }
    return fail(ErrorKind::Io, fmt::format(fmt::runtime(texts.write), w.error().message));
  }
  // Runs after the document is written, so a JAR failure returns an error with the new document
  // left in place.
  if (auto jar = ensure_placeholder_jar(dir / (id + ".jar")); !jar) return tl::unexpected(jar.error());
  return WrittenLaunchMetadata{std::move(game_version), id + ".json", id + ".jar"};
}

}  // namespace

// Forge with Minecraft "1.20.1" and loader "47.2.0" gives "forge-1.20.1-47.2.0"; NeoForge leaves
// out the Minecraft version, and Vanilla is the Minecraft version alone.
std::string LaunchMetadata::id() const {
  switch (loader) {
    case PackLoader::NeoForge: return "neoforge-" + loader_version;
    case PackLoader::Forge: return "forge-" + minecraft_version + "-" + loader_version;
    case PackLoader::Fabric: return "fabric-" + minecraft_version + "-" + loader_version;
    case PackLoader::Quilt: return "quilt-" + minecraft_version + "-" + loader_version;
    case PackLoader::Vanilla: return minecraft_version;
  }
  return minecraft_version;
}

std::string LaunchMetadata::document_text() const { return core::json::dump_pretty(version_document(*this)); }

std::string_view placeholder_jar_bytes() { return std::string_view(kPlaceholder, sizeof kPlaceholder); }

Result<void> ensure_placeholder_jar(const fs::path& path) {
  std::error_code ec;
  // Anything whose status is not not_found, a link or folder included, counts as present and is
  // left untouched.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return {};
  if (fs::path parent = path.parent_path(); !parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("创建版本目录失败: {}", ec.message()));
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // Something created at the path between the check and the open counts as present too.
    if (errno == EEXIST) return {};
    return fail(ErrorKind::Io, fmt::format("创建启动占位 JAR 失败: {}", internal::os_error_text(errno)));
  }
  std::string_view bytes = placeholder_jar_bytes();
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  // errno is saved before close can change it; a short write without an error is reported as EIO.
  int err = errno;
  bool closed = ::close(fd) == 0;
  if (n != static_cast<ssize_t>(bytes.size()) || !closed) {
    return fail(ErrorKind::Io, fmt::format("写入启动占位 JAR 失败: {}", internal::os_error_text(n < 0 ? err : EIO)));
  }
  return {};
}

// The loaders are tried in the order listed and the first key found wins; with none, loader and
// loader version stay at LaunchMetadata's defaults.
Result<LaunchMetadata> detect_mrpack_loader(const std::map<std::string, std::string>& deps) {
  auto mc = deps.find("minecraft");
  if (mc == deps.end()) return fail(ErrorKind::Format, ".mrpack dependencies 缺少 minecraft 版本");
  LaunchMetadata meta;
  meta.minecraft_version = mc->second;
  static constexpr std::pair<std::string_view, PackLoader> kKeys[] = {
      {"neoforge", PackLoader::NeoForge},
      {"forge", PackLoader::Forge},
      {"fabric-loader", PackLoader::Fabric},
      {"quilt-loader", PackLoader::Quilt},
  };
  for (const auto& [key, loader] : kKeys) {
    if (auto it = deps.find(std::string(key)); it != deps.end()) {
      meta.loader = loader;
      meta.loader_version = it->second;
      return meta;
    }
  }
  return meta;
}

Result<LaunchMetadata> detect_curseforge_loader(const CurseForgeMinecraft& minecraft) {
  std::string_view version = core::trim_ascii(minecraft.version);
  if (version.empty()) return fail(ErrorKind::Format, "CurseForge manifest 缺少 Minecraft 版本");
  LaunchMetadata meta;
  meta.minecraft_version = std::string(version);
  // The primary entry is preferred, else the first; with no entries, only the Minecraft version is
  // set.
  const CurseForgeModLoader* entry = nullptr;
  for (const auto& l : minecraft.mod_loaders) {
    if (l.primary) {
      entry = &l;
      break;
    }
  }
  if (entry == nullptr && !minecraft.mod_loaders.empty()) entry = &minecraft.mod_loaders.front();
  if (entry == nullptr) return meta;
  std::string_view id = core::trim_ascii(entry->id);
  std::string lower(id);
  // The ASCII-lowercased copy is used only for prefix matching; the version is cut from the
  // original id.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::pair<std::string_view, PackLoader> kPrefixes[] = {
      {"neoforge", PackLoader::NeoForge},
      {"forge", PackLoader::Forge},
      {"fabric", PackLoader::Fabric},
      {"quilt", PackLoader::Quilt},
  };
  // "Fabric-0.15.0" lowercases to "fabric-0.15.0" and matches "fabric"; its rest "-0.15.0" loses
  // the leading dash, leaving "0.15.0".
  for (const auto& [prefix, loader] : kPrefixes) {
    if (!lower.starts_with(prefix)) continue;
    std::string_view rest = id.substr(prefix.size());
    while (!rest.empty() && (rest.front() == '-' || rest.front() == '_' || core::is_ascii_blank(rest.front()))) {
      rest.remove_prefix(1);
    }
    // A prefix with no version after it, as in "forge", keeps the defaults instead of trying later
    // prefixes.
    if (core::trim_ascii(rest).empty()) return meta;
    meta.loader = loader;
    meta.loader_version = std::string(rest);
    return meta;
  }
  return meta;
}

Result<void> check_document_id(std::string_view id) {
  // Beyond the plain-name rule: no hidden document, and room left for ".json" in a file name.
  if (!core::is_plain_file_name(id) || id.front() == '.' || id.size() > 250) return fail(ErrorKind::UnsafePath, "启动元数据 ID 不是有效的文件名");
  return {};
}

Result<WrittenLaunchMetadata> write_mrpack_launch_metadata(const fs::path& instance_dir,
                                                           const std::map<std::string, std::string>& deps) {
  auto meta = detect_mrpack_loader(deps);
  if (!meta) return tl::unexpected(meta.error());
  // at() cannot throw here: detect_mrpack_loader already failed when "minecraft" was missing.
  return write_metadata(instance_dir, *meta, deps.at("minecraft"),
                        {"序列化启动元数据失败: {}", "写入启动元数据失败 {}"});
}

Result<WrittenLaunchMetadata> write_curseforge_launch_metadata(const fs::path& instance_dir,
                                                               const CurseForgeMinecraft& minecraft) {
  auto meta = detect_curseforge_loader(minecraft);
  if (!meta) return tl::unexpected(meta.error());
  return write_metadata(instance_dir, *meta, minecraft.version,
                        {"序列化 CurseForge 启动元数据失败: {}", "写入 CurseForge 启动元数据失败: {}"});
}

}  // namespace vornic::packs
