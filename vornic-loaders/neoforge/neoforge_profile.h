#pragma once
// The two documents inside a NeoForge installer JAR: "install_profile.json" (the installer's own
// profile) and "version.json" (the version document the installer would write). Every field is
// required unless noted; null is accepted nowhere; unknown keys are skipped.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vornic-core/json.h"

namespace vornic::loaders::neoforge {

struct Artifact {
  std::string sha1;  // stored unchanged; may be empty
  std::uint64_t size = 0;
  std::string url;   // stored unchanged; may be empty
  std::string path;  // below "libraries"
};

struct LibraryDownloads {
  Artifact artifact;
};

struct NeoForgeLibrary {
  std::string name;  // group:artifact:version[:classifier]
  LibraryDownloads downloads;
};

struct DataEntry {
  std::string client;
  std::string server;
};

// An installer step: read and carried, never run by the loader layer.
struct Processor {
  std::vector<std::string> sides;  // optional: missing gives an empty list
  std::string jar;
  std::vector<std::string> classpath;
  std::vector<std::string> args;
};

struct NeoForgeMetaData {
  std::int32_t spec = 0;
  std::string profile;
  std::string version;
  std::string icon;
  std::string minecraft;
  std::string json;  // not used to find the version document: that is always "version.json"
  std::string logo;
  std::string welcome;
  std::string mirror_list;
  bool hide_extract = false;
  std::map<std::string, DataEntry> data;  // a key given twice keeps the later value
  std::vector<Processor> processors;
  std::vector<NeoForgeLibrary> libraries;
  std::string server_jar_path;
};

// Game and JVM lists of plain strings; both required.
struct NeoForgeArguments {
  std::vector<std::string> game;
  std::vector<std::string> jvm;
};

struct NeoForgeVersionMeta {
  std::string id;
  std::string time;
  std::string release_time;
  std::string type;
  std::string main_class;
  std::string inherits_from;
  NeoForgeArguments arguments;
  std::vector<NeoForgeLibrary> libraries;
};

void read_record(core::json::RecordReader& r, Artifact& v);
void read_record(core::json::RecordReader& r, LibraryDownloads& v);
void read_record(core::json::RecordReader& r, NeoForgeLibrary& v);
void read_record(core::json::RecordReader& r, DataEntry& v);
void read_record(core::json::RecordReader& r, Processor& v);
void read_record(core::json::RecordReader& r, NeoForgeMetaData& v);
void read_record(core::json::RecordReader& r, NeoForgeArguments& v);
void read_record(core::json::RecordReader& r, NeoForgeVersionMeta& v);

}  // namespace vornic::loaders::neoforge
