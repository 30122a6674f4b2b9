#include "vornic-launch/launch/kept_metadata.h"

#include <map>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/json_fields.h"
#include "vornic-core/json_write.h"
#include "vornic-launch/launch/internal/launch_cache.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using json::Presence;

constexpr std::string_view kKeptMetadataSuffix = "metadata.json";
constexpr int kSchema = 1;

// The kept copy's own shapes, one field list each for its writing and its reading; every key is
// written, null where the metadata has nothing, and required when read back.
struct KeptFile {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> path;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

template <class F, json::FieldsOf<KeptFile> R>
void fields(F& f, R& r) {
  f("name", r.name, Presence::Required);
  f("url", r.url, Presence::Required);
  f("path", r.path, Presence::Required);
  f("sha1", r.sha1, Presence::Required);
  f("size", r.size, Presence::Required);
}

struct KeptAssetIndex {
  std::string id;
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> total_size;
};

template <class F, json::FieldsOf<KeptAssetIndex> R>
void fields(F& f, R& r) {
  f("id", r.id, Presence::Required);
  f("url", r.url, Presence::Required);
  f("sha1", r.sha1, Presence::Required);
  f("size", r.size, Presence::Required);
  f("total_size", r.total_size, Presence::Required);
}

struct KeptAsset {
  std::string hash;
  std::uint64_t size = 0;
  std::optional<std::string> url;
};

template <class F, json::FieldsOf<KeptAsset> R>
void fields(F& f, R& r) {
  f("hash", r.hash, Presence::Required);
  f("size", r.size, Presence::Required);
  f("url", r.url, Presence::Required);
}

struct KeptVersion {
  int schema = kSchema;
  std::string main_class;
  std::uint8_t java_major = 8;
  std::vector<std::string> game_arguments;
  std::optional<std::vector<std::string>> jvm_arguments;
  std::vector<KeptFile> libraries;
  std::optional<std::vector<KeptFile>> mods;
  std::optional<std::vector<KeptFile>> natives;
  std::optional<KeptFile> client;
  std::optional<KeptAssetIndex> assets_index;
  std::optional<std::map<std::string, KeptAsset>> assets;
};

template <class F, json::FieldsOf<KeptVersion> R>
void fields(F& f, R& r) {
  f("schema", r.schema, Presence::Required);
  f("main_class", r.main_class, Presence::Required);
  f("java_major", r.java_major, Presence::Required);
  f("game_arguments", r.game_arguments, Presence::Required);
  f("jvm_arguments", r.jvm_arguments, Presence::Required);
  f("libraries", r.libraries, Presence::Required);
  f("mods", r.mods, Presence::Required);
  f("natives", r.natives, Presence::Required);
  f("client", r.client, Presence::Required);
  f("assets_index", r.assets_index, Presence::Required);
  f("assets", r.assets, Presence::Required);
}

void read_record(json::RecordReader& r, KeptFile& out) { json::read_fields(r, "KeptFile", out); }
void read_record(json::RecordReader& r, KeptAssetIndex& out) { json::read_fields(r, "KeptAssetIndex", out); }
void read_record(json::RecordReader& r, KeptAsset& out) { json::read_fields(r, "KeptAsset", out); }
void read_record(json::RecordReader& r, KeptVersion& out) { json::read_fields(r, "KeptVersion", out); }
nlohmann::ordered_json to_json_value(const KeptFile& v) { return json::write_fields(v); }
nlohmann::ordered_json to_json_value(const KeptAssetIndex& v) { return json::write_fields(v); }
nlohmann::ordered_json to_json_value(const KeptAsset& v) { return json::write_fields(v); }

template <class Kind>
KeptFile kept(const loaders::FileRecord<Kind>& r) {
  return {r.name, r.url, r.path, r.sha1, r.size};
}

template <class Kind>
loaders::FileRecord<Kind> restored(const KeptFile& r) {
  return {r.name, r.url, r.path, r.sha1, r.size};
}

template <class Kind>
std::vector<KeptFile> kept(const std::vector<loaders::FileRecord<Kind>>& list) {
  std::vector<KeptFile> out;
  for (const auto& r : list) out.push_back(kept(r));
  return out;
}

template <class Kind>
std::vector<loaders::FileRecord<Kind>> restored(const std::vector<KeptFile>& list) {
  std::vector<loaders::FileRecord<Kind>> out;
  for (const KeptFile& r : list) out.push_back(restored<Kind>(r));
  return out;
}

KeptVersion kept(const loaders::Version& v) {
  KeptVersion k;
  k.main_class = v.main_class.main_class;
  k.java_major = v.java_version.major_version;
  k.game_arguments = v.arguments.game;
  k.jvm_arguments = v.arguments.jvm;
  k.libraries = kept(v.libraries);
  if (v.mods) k.mods = kept(*v.mods);
  if (v.natives) k.natives = kept(*v.natives);
  if (v.client) k.client = kept(*v.client);
  if (const auto& a = v.assets_index) k.assets_index = KeptAssetIndex{a->id, a->url, a->sha1, a->size, a->total_size};
  if (v.assets) {
    auto& objects = k.assets.emplace();
    for (const auto& [name, asset] : v.assets->objects) objects[name] = KeptAsset{asset.hash, asset.size, asset.url};
  }
  return k;
}

loaders::Version restored(const KeptVersion& k) {
  loaders::Version v;
  v.main_class.main_class = k.main_class;
  v.java_version.major_version = k.java_major;
  v.arguments.game = k.game_arguments;
  v.arguments.jvm = k.jvm_arguments;
  v.libraries = restored<loaders::LibraryKind>(k.libraries);
  if (k.mods) v.mods = restored<loaders::ModsKind>(*k.mods);
  if (k.natives) v.natives = restored<loaders::NativeKind>(*k.natives);
  if (k.client) v.client = restored<loaders::ClientKind>(*k.client);
  if (const auto& a = k.assets_index) v.assets_index = loaders::AssetIndex{a->id, a->url, a->sha1, a->size, a->total_size};
  if (k.assets) {
    auto& objects = v.assets.emplace().objects;
    for (const auto& [name, asset] : *k.assets) objects[name] = loaders::Asset{asset.hash, asset.size, asset.url};
  }
  return v;
}

}  // namespace

fs::path kept_metadata_path(const LocalLaunchConfig& config) { return internal::launch_cache_path(config, kKeptMetadataSuffix); }

LaunchResult<void> write_kept_metadata(const LocalLaunchConfig& config, const loaders::Version& version) {
  auto path = internal::launch_cache_file_to_write(config, kKeptMetadataSuffix);
  if (!path) return tl::unexpected(path.error());
  if (auto written = core::json::write_pretty_atomic(*path, json::write_fields(kept(version))); !written) {
    return launch_fail(LaunchErrorKind::MarkerWrite, {}, written.error().message);
  }
  return {};
}

std::optional<loaders::Version> read_kept_metadata(const LocalLaunchConfig& config) {
  auto path = internal::launch_cache_file(config, kKeptMetadataSuffix);
  if (!path) return std::nullopt;
  auto text = platform::read_file(*path);
  if (!text) return std::nullopt;
  auto copy = json::decode_text<KeptVersion>(*text);
  if (!copy || copy->schema != kSchema) return std::nullopt;
  return restored(*copy);
}

}  // namespace vornic::launch
