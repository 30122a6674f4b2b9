#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/kept_metadata.h"

#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/json_write.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr int kSchema = 1;

template <class T>
ordered_json optional_json(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

template <class T>
std::optional<T> optional_from(const ordered_json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<T>();
}

template <class Kind>
ordered_json record_json(const loaders::FileRecord<Kind>& r) {
  return {{"name", r.name}, {"url", optional_json(r.url)}, {"path", optional_json(r.path)},
          {"sha1", optional_json(r.sha1)}, {"size", optional_json(r.size)}};
}

template <class Kind>
loaders::FileRecord<Kind> record_from(const ordered_json& j) {
  return {j.at("name").get<std::string>(), optional_from<std::string>(j.at("url")),
          optional_from<std::string>(j.at("path")), optional_from<std::string>(j.at("sha1")),
          optional_from<std::uint64_t>(j.at("size"))};
}

template <class Kind>
ordered_json records_json(const std::vector<loaders::FileRecord<Kind>>& list) {
  ordered_json out = ordered_json::array();
  for (const auto& r : list) out.push_back(record_json(r));
  return out;
}

template <class Kind>
std::vector<loaders::FileRecord<Kind>> records_from(const ordered_json& j) {
  std::vector<loaders::FileRecord<Kind>> out;
  for (const auto& r : j) out.push_back(record_from<Kind>(r));
  return out;
}

ordered_json version_json(const loaders::Version& v) {
  ordered_json j;
  j["schema"] = kSchema;
  j["main_class"] = v.main_class.main_class;
  j["java_major"] = v.java_version.major_version;
  j["game_arguments"] = v.arguments.game;
  j["jvm_arguments"] = optional_json(v.arguments.jvm);
  j["libraries"] = records_json(v.libraries);
  if (v.mods) {
    j["mods"] = records_json(*v.mods);
  } else {
    j["mods"] = nullptr;
  }
  if (v.natives) {
    j["natives"] = records_json(*v.natives);
  } else {
    j["natives"] = nullptr;
  }
  j["client"] = v.client ? record_json(*v.client) : ordered_json(nullptr);
  if (v.assets_index) {
    const auto& a = *v.assets_index;
    j["assets_index"] = {{"id", a.id}, {"url", a.url}, {"sha1", a.sha1}, {"size", a.size},
                         {"total_size", optional_json(a.total_size)}};
  } else {
    j["assets_index"] = nullptr;
  }
  if (v.assets) {
    ordered_json objects = ordered_json::object();
    for (const auto& [name, asset] : v.assets->objects) {
      objects[name] = {{"hash", asset.hash}, {"size", asset.size}, {"url", optional_json(asset.url)}};
    }
    j["assets"] = objects;
  } else {
    j["assets"] = nullptr;
  }
  return j;
}

loaders::Version version_from(const ordered_json& j) {
  if (j.at("schema") != kSchema) throw std::runtime_error("other schema");
  loaders::Version v;
  v.main_class.main_class = j.at("main_class").get<std::string>();
  v.java_version.major_version = j.at("java_major").get<std::uint8_t>();
  v.arguments.game = j.at("game_arguments").get<std::vector<std::string>>();
  v.arguments.jvm = optional_from<std::vector<std::string>>(j.at("jvm_arguments"));
  v.libraries = records_from<loaders::LibraryKind>(j.at("libraries"));
  if (!j.at("mods").is_null()) v.mods = records_from<loaders::ModsKind>(j.at("mods"));
  if (!j.at("natives").is_null()) v.natives = records_from<loaders::NativeKind>(j.at("natives"));
  if (!j.at("client").is_null()) v.client = record_from<loaders::ClientKind>(j.at("client"));
  if (const auto& a = j.at("assets_index"); !a.is_null()) {
    v.assets_index = loaders::AssetIndex{a.at("id").get<std::string>(), a.at("url").get<std::string>(),
                                         a.at("sha1").get<std::string>(), a.at("size").get<std::uint64_t>(),
                                         optional_from<std::uint64_t>(a.at("total_size"))};
  }
  if (const auto& objects = j.at("assets"); !objects.is_null()) {
    loaders::AssetsFile file;
    for (const auto& [name, asset] : objects.items()) {
      file.objects[name] = loaders::Asset{asset.at("hash").get<std::string>(), asset.at("size").get<std::uint64_t>(),
                                          optional_from<std::string>(asset.at("url"))};
    }
    v.assets = std::move(file);
  }
  return v;
}

}  // namespace

fs::path kept_metadata_path(const LocalLaunchConfig& config) {
  return config.game_root / ".launcher-cache" / (config.version_name + ".metadata.json");
}

LaunchResult<void> write_kept_metadata(const LocalLaunchConfig& config, const loaders::Version& version) {
  if (!core::is_plain_file_name(config.version_name)) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, "invalid version name: " + config.version_name);
  }
  const fs::path path = kept_metadata_path(config);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return launch_fail(LaunchErrorKind::MarkerDirCreate, {}, ec.message());
  if (auto written = core::json::write_pretty_atomic(path, version_json(version)); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  return {};
}

std::optional<loaders::Version> read_kept_metadata(const LocalLaunchConfig& config) {
  if (!core::is_plain_file_name(config.version_name)) return std::nullopt;
  auto text = platform::read_file(kept_metadata_path(config));
  if (!text) return std::nullopt;
  auto doc = ordered_json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  try {
    return version_from(doc);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vornic::launch
