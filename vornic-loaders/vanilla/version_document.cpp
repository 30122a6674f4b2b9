/*
 * Maps each version document record to its JSON keys through a RecordReader, with one read_record
 * overload per record type. Each overload names its record first, then declares every key as
 * required or optional. Nested records, lists and maps are read through the overloads for their
 * element types. parse_version_document decodes a whole text into VanillaMetaData through this
 * chain.
 */
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::loaders::vanilla {

namespace json = core::json;

namespace {

// The digest, size and address every downloadable file of a version document carries.
template <class E>
void read_download_fields(json::RecordReader& r, E& v) {
  r.required("sha1", v.sha1);
  r.required("size", v.size);
  r.required("url", v.url);
}

}  // namespace

void read_record(json::RecordReader& r, AssetIndex& v) {
  r.record("AssetIndex");
  r.required("id", v.id);
  r.required("sha1", v.sha1);
  r.required("size", v.size);
  // Only totalSize may be absent, so an index record missing its id, sha1, size or url fails the
  // whole document.
  r.optional("totalSize", v.total_size);
  r.required("url", v.url);
}

void read_record(json::RecordReader& r, JavaVersion& v) {
  r.record("JavaVersion");
  r.required("component", v.component);
  // Held as 32 bits here; the range check against 255 is done later, in vanilla_java_version.
  r.required("majorVersion", v.major_version);
}

void read_record(json::RecordReader& r, DownloadEntry& v) {
  r.record("DownloadEntry");
  read_download_fields(r, v);
}

void read_record(json::RecordReader& r, Downloads& v) {
  r.record("Downloads");
  // Every download is optional; vanilla_client turns a missing client into MissingField.
  r.optional("client", v.client);
  r.optional("server", v.server);
  r.optional("windows_server", v.windows_server);
  r.optional("client_mappings", v.client_mappings);
  r.optional("server_mappings", v.server_mappings);
}

void read_record(json::RecordReader& r, Artifact& v) {
  r.record("Artifact");
  // Artifact adds only path to the shared download keys.
  r.required("path", v.path);
  read_download_fields(r, v);
}

void read_record(json::RecordReader& r, LibraryDownloads& v) {
  r.record("LibraryDownloads");
  r.optional("artifact", v.artifact);
  // Held as an optional map so an empty object stays distinct from an absent one, which
  // vanilla_libraries relies on.
  r.optional("classifiers", v.classifiers);
}

void read_record(json::RecordReader& r, RuleOS& v) {
  r.record("RuleOS");
  // Both keys may be absent. rules_allow_os never applies an os without a name, and it does not
  // consult arch.
  r.optional("name", v.name);
  r.optional("arch", v.arch);
}

void read_record(json::RecordReader& r, Rule& v) {
  r.record("Rule");
  r.required("action", v.action);
  r.optional("os", v.os);
  r.optional("features", v.features);
}

void read_record(json::RecordReader& r, Library& v) {
  r.record("Library");
  r.required("name", v.name);
  // Required even for old-style natives libraries, which carry their files under classifiers.
  r.required("downloads", v.downloads);
  r.optional("rules", v.rules);
  r.optional("natives", v.natives);
}

void read_record(json::RecordReader& r, Arguments& v) {
  r.record("Arguments");
  // Absent lists stay empty; a null in their place fails (only std::optional takes null).
  r.optional("game", v.game);
  r.optional("jvm", v.jvm);
}

void read_record(json::RecordReader& r, DownloadEntryWithId& v) {
  r.record("DownloadEntryWithId");
  r.required("id", v.id);
  read_download_fields(r, v);
}

void read_record(json::RecordReader& r, LoggingEntry& v) {
  r.record("LoggingEntry");
  r.required("argument", v.argument);
  r.required("file", v.file);
  r.required("type", v.type);
}

void read_record(json::RecordReader& r, Logging& v) {
  r.record("Logging");
  r.optional("client", v.client);
}

void read_record(json::RecordReader& r, VanillaMetaData& v) {
  r.record("VanillaMetaData");
  r.required("id", v.id);
  r.required("mainClass", v.main_class);
  r.required("type", v.type);
  // Both timestamps are kept as raw strings and are not parsed.
  r.required("releaseTime", v.release_time);
  r.required("time", v.time);
  r.optional("minimumLauncherVersion", v.minimum_launcher_version);
  // Required, so every parsed document carries the index record that load_asset_index reads.
  r.required("assetIndex", v.asset_index);
  r.required("assets", v.assets);
  r.optional("complianceLevel", v.compliance_level);
  r.optional("javaVersion", v.java_version);
  r.required("downloads", v.downloads);
  r.required("libraries", v.libraries);
  // Both argument forms are optional and may appear together; vanilla_arguments prefers
  // "arguments".
  r.optional("minecraftArguments", v.minecraft_arguments);
  r.optional("arguments", v.arguments);
  r.optional("logging", v.logging);
}

core::Result<VanillaMetaData> parse_version_document(std::string_view text) {
  return json::decode_text<VanillaMetaData>(text);
}

}  // namespace vornic::loaders::vanilla
