#pragma once
// The records every pack installer speaks in: the "modpack-download-progress" payload and its
// sender, the install result, the record of a pack file that failed to download, and the pack-file
// record (one entry of a Modrinth index; the CurseForge installer builds the same record).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/json.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

struct DownloadProgressPayload {
  std::string modpack_id;
  std::string version_id;
  std::string instance_name;
  std::string stage;  // "downloading", "extracting", "completed" or "failed"
  std::uint64_t downloaded_bytes = 0;
  std::optional<std::uint64_t> total_bytes;  // written as null when absent, never left out
  std::uint8_t progress = 0;
  std::string message;
};

nlohmann::ordered_json to_json(const DownloadProgressPayload& p);

// Receives the progress events of an install. Downloads of one install run on several threads,
// so an implementation must accept calls from any thread. A returned error text ends the step
// that sent the event.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual tl::expected<void, std::string> emit(const DownloadProgressPayload& payload) = 0;
};

// The three texts every event of one install carries.
struct EventTexts {
  std::string modpack_id;
  std::string version_id;
  std::string instance_name;

  DownloadProgressPayload payload(std::string stage, std::uint64_t downloaded,
                                  std::optional<std::uint64_t> total, std::uint8_t progress,
                                  std::string message) const;
};

// Sends one event; a refusal becomes Event "发送下载进度失败 {e}".
Result<void> emit_modpack_download_progress(ProgressSink& sink, const DownloadProgressPayload& payload);

struct DownloadFailureRecord {
  std::string path;  // relative to the instance directory, exactly as the pack names it
  std::string file_name;
  std::vector<std::string> downloads;
  std::optional<std::string> sha512;  // as the pack gives it
  std::optional<std::string> sha1;    // checked by repairs when there is no sha512
  std::optional<std::uint64_t> size;
  std::optional<std::string> error;
};

// Written with every key (an absent value as null); the records that hold failure records write
// them through it.
nlohmann::ordered_json to_json_value(const DownloadFailureRecord& r);
// path, file_name and downloads are required; the optional keys may be null or missing.
void read_record(core::json::RecordReader& r, DownloadFailureRecord& out);

struct DownloadModpackResult {
  bool success = true;
  std::string instance_name;
  std::string version;
  std::optional<std::string> game_version;
  std::string install_path;
  std::string source_url;
  std::uint64_t extracted_files = 0;
  std::vector<DownloadFailureRecord> partial_failures;  // key left out when empty
  std::optional<std::string> failure_record_path;       // key left out when absent
};

nlohmann::ordered_json to_json(const DownloadModpackResult& r);

struct MrpackEnv {
  std::optional<std::string> client;
  std::optional<std::string> server;
};

struct MrpackFile {
  std::string path;
  std::map<std::string, std::string> hashes;
  std::vector<std::string> downloads;
  std::optional<std::uint64_t> file_size;
  std::optional<MrpackEnv> env;

  // The "sha512" entry, else none; the same for "sha1".
  std::optional<std::string> hash(std::string_view algorithm) const;
};

void read_record(core::json::RecordReader& r, MrpackEnv& out);
void read_record(core::json::RecordReader& r, MrpackFile& out);

// The failure record of a pack file whose download ended with `error`.
DownloadFailureRecord failure_record(const MrpackFile& file, std::string error);

// Double quote, asterisk, slash, colon, less-than, greater-than, question mark, backslash and
// vertical bar become "_"; white space, then dots, are trimmed from both ends; empty gives "_".
std::string sanitize_file_name(std::string_view text);

// The last "/" or "\" separated component of a path, or the whole text when it has none.
std::string file_name_or_path(std::string_view path);

}  // namespace vornic::packs
