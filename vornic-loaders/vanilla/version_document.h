#pragma once
// The game's version document, read strictly by key into its own records. These records are
// apart from the version model's records of the same names (vornic-loaders/version.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/json.h"

namespace vornic::loaders::vanilla {

struct AssetIndex {
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> total_size;
  std::string url;
};

struct JavaVersion {
  std::string component;
  std::uint32_t major_version = 0;  // held whole; the conversion decides whether it fits
};

struct DownloadEntry {
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

struct Downloads {
  std::optional<DownloadEntry> client;
  std::optional<DownloadEntry> server;
  std::optional<DownloadEntry> windows_server;
  std::optional<DownloadEntry> client_mappings;
  std::optional<DownloadEntry> server_mappings;
};

struct Artifact {
  std::string path;
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

struct LibraryDownloads {
  std::optional<Artifact> artifact;
  std::optional<std::map<std::string, Artifact>> classifiers;
};

struct RuleOS {
  std::optional<std::string> name;
  std::optional<std::string> arch;
};

struct Rule {
  std::string action;
  std::optional<RuleOS> os;
  std::optional<std::map<std::string, bool>> features;
};

struct Library {
  std::string name;
  LibraryDownloads downloads;
  std::optional<std::vector<Rule>> rules;                     // absent and empty are different
  std::optional<std::map<std::string, std::string>> natives;  // OS name -> classifier template
};

// The modern argument lists; elements are held as the JSON values they are (plain strings or
// conditional objects), unevaluated.
struct Arguments {
  std::vector<core::json::Value> game;
  std::vector<core::json::Value> jvm;
};

struct DownloadEntryWithId {
  std::string id;
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

struct LoggingEntry {
  std::string argument;
  DownloadEntryWithId file;
  std::string type;
};

struct Logging {
  std::optional<LoggingEntry> client;
};

// One version document.
struct VanillaMetaData {
  std::string id;
  std::string main_class;
  std::string type;
  std::string release_time;
  std::string time;
  std::optional<std::uint32_t> minimum_launcher_version;
  AssetIndex asset_index;
  std::string assets;
  std::optional<std::uint32_t> compliance_level;
  std::optional<JavaVersion> java_version;
  Downloads downloads;
  std::vector<Library> libraries;
  std::optional<std::string> minecraft_arguments;  // the legacy argument line, whole
  std::optional<Arguments> arguments;
  std::optional<Logging> logging;
};

void read_record(core::json::RecordReader& r, AssetIndex& v);
void read_record(core::json::RecordReader& r, JavaVersion& v);
void read_record(core::json::RecordReader& r, DownloadEntry& v);
void read_record(core::json::RecordReader& r, Downloads& v);
void read_record(core::json::RecordReader& r, Artifact& v);
void read_record(core::json::RecordReader& r, LibraryDownloads& v);
void read_record(core::json::RecordReader& r, RuleOS& v);
void read_record(core::json::RecordReader& r, Rule& v);
void read_record(core::json::RecordReader& r, Library& v);
void read_record(core::json::RecordReader& r, Arguments& v);
void read_record(core::json::RecordReader& r, DownloadEntryWithId& v);
void read_record(core::json::RecordReader& r, LoggingEntry& v);
void read_record(core::json::RecordReader& r, Logging& v);
void read_record(core::json::RecordReader& r, VanillaMetaData& v);

// Reads a whole version document. Fails as a whole (kind Json) with the reader's text and
// " at line L column C": a missing or repeated key, a wrong kind, a number out of range,
// trailing text, or structures nested deeper than 127 levels (the parser's limit).
core::Result<VanillaMetaData> parse_version_document(std::string_view text);

}  // namespace vornic::loaders::vanilla
