#include "vornic-loaders/neoforge/neoforge_profile.h"

namespace vornic::loaders::neoforge {

namespace json = core::json;

void read_record(json::RecordReader& r, Artifact& v) {
  r.record("Artifact");
  r.required("sha1", v.sha1);
  r.required("size", v.size);
  r.required("url", v.url);
  r.required("path", v.path);
}

void read_record(json::RecordReader& r, LibraryDownloads& v) {
  r.record("LibraryDownloads");
  r.required("artifact", v.artifact);
}

void read_record(json::RecordReader& r, NeoForgeLibrary& v) {
  r.record("NeoForgeLibrary");
  r.required("name", v.name);
  r.required("downloads", v.downloads);
}

void read_record(json::RecordReader& r, DataEntry& v) {
  r.record("DataEntry");
  r.required("client", v.client);
  r.required("server", v.server);
}

void read_record(json::RecordReader& r, Processor& v) {
  r.record("Processor");
  r.optional("sides", v.sides);
  r.required("jar", v.jar);
  r.required("classpath", v.classpath);
  r.required("args", v.args);
}

void read_record(json::RecordReader& r, NeoForgeMetaData& v) {
  r.record("NeoForgeMetaData");
  r.required("spec", v.spec);
  r.required("profile", v.profile);
  r.required("version", v.version);
  r.required("icon", v.icon);
  r.required("minecraft", v.minecraft);
  r.required("json", v.json);
  r.required("logo", v.logo);
  r.required("welcome", v.welcome);
  r.required("mirrorList", v.mirror_list);
  r.required("hideExtract", v.hide_extract);
  r.required("data", v.data);
  r.required("processors", v.processors);
  r.required("libraries", v.libraries);
  r.required("serverJarPath", v.server_jar_path);
}

void read_record(json::RecordReader& r, NeoForgeArguments& v) {
  r.record("NeoForgeArguments");
  r.required("game", v.game);
  r.required("jvm", v.jvm);
}

void read_record(json::RecordReader& r, NeoForgeVersionMeta& v) {
  r.record("NeoForgeVersionMeta");
  r.required("id", v.id);
  r.required("time", v.time);
  r.required("releaseTime", v.release_time);
  r.required("type", v.type);
  r.required("mainClass", v.main_class);
  r.required("inheritsFrom", v.inherits_from);
  r.required("arguments", v.arguments);
  r.required("libraries", v.libraries);
}

}  // namespace vornic::loaders::neoforge
