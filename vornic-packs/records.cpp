/*
 * Converts the pack records to and from JSON. to_json builds progress events and results key by
 * key, while DownloadFailureRecord uses one field list for both writing and reading through the
 * core json helpers. The file also derives failure records and display file names from pack paths.
 */
#include "vornic-packs/records.h"

#include <algorithm>

#include <fmt/format.h>

#include "vornic-core/json_fields.h"
#include "vornic-core/text.h"
#include "vornic-packs/internal/optional_json.h"

namespace vornic::packs {

using core::json::Presence;

namespace {


}  // namespace

nlohmann::ordered_json to_json(const DownloadProgressPayload& p) {
  nlohmann::ordered_json j;
  j["modpack_id"] = p.modpack_id;
  j["version_id"] = p.version_id;
  j["instance_name"] = p.instance_name;
  j["stage"] = p.stage;
  j["downloaded_bytes"] = p.downloaded_bytes;
  // Null is written explicitly so the key is always present.
  j["total_bytes"] = p.total_bytes ? nlohmann::ordered_json(*p.total_bytes) : nlohmann::ordered_json(nullptr);
  j["progress"] = p.progress;
  j["message"] = p.message;
  return j;
}

DownloadProgressPayload EventTexts::payload(std::string stage, std::uint64_t downloaded,
                                            std::optional<std::uint64_t> total, std::uint8_t progress,
                                            std::string message) const {
  // Every event carries the install's three fixed texts, so callers supply only what varies.
  return DownloadProgressPayload{modpack_id, version_id, instance_name, std::move(stage),
                                 downloaded, total, progress, std::move(message)};
}

Result<void> emit_modpack_download_progress(ProgressSink& sink, const DownloadProgressPayload& payload) {
  auto sent = sink.emit(payload);
  // The sink's own text is kept in the message so the caller sees why delivery failed.
  if (!sent) return fail(ErrorKind::Event, fmt::format("发送下载进度失败 {}", sent.error()));
  return {};
}

// One field list serves both write_fields and read_fields, so key names and required or optional
// status cannot drift between writing and reading.
template <class F, core::json::FieldsOf<DownloadFailureRecord> R>
void fields(F& f, R& r) {
  f("path", r.path, Presence::Required);
  f("file_name", r.file_name, Presence::Required);
  f("downloads", r.downloads, Presence::Required);
  f("sha512", r.sha512, Presence::Optional);
  f("sha1", r.sha1, Presence::Optional);
  f("size", r.size, Presence::Optional);
  f("error", r.error, Presence::Optional);
}

nlohmann::ordered_json to_json_value(const DownloadFailureRecord& r) { return core::json::write_fields(r); }

void read_record(core::json::RecordReader& r, DownloadFailureRecord& out) {
  core::json::read_fields(r, "DownloadFailureRecord", out);
}

nlohmann::ordered_json to_json(const DownloadModpackResult& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  j["instance_name"] = r.instance_name;
  j["version"] = r.version;
  j["game_version"] = internal::optional_json(r.game_version);
  j["install_path"] = r.install_path;
  j["source_url"] = r.source_url;
  j["extracted_files"] = r.extracted_files;
  // Unlike the other keys, these two are left out entirely rather than written as empty or null.
  if (!r.partial_failures.empty()) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : r.partial_failures) list.push_back(to_json_value(f));
    j["partial_failures"] = std::move(list);
  }
  if (r.failure_record_path) j["failure_record_path"] = *r.failure_record_path;
  return j;
}

std::optional<std::string> MrpackFile::hash(std::string_view algorithm) const {
  // The map uses plain std::less, so a std::string key is built for the lookup.
  auto it = hashes.find(std::string(algorithm));
  if (it == hashes.end()) return std::nullopt;
  return it->second;
}

void read_record(core::json::RecordReader& r, MrpackEnv& out) {
  r.record("MrpackEnv");
  r.optional("client", out.client);
  r.optional("server", out.server);
}

void read_record(core::json::RecordReader& r, MrpackFile& out) {
  r.record("MrpackFile");
  r.required("path", out.path);
  r.optional("hashes", out.hashes);
  r.optional("downloads", out.downloads);
  r.optional("fileSize", out.file_size);
  r.optional("env", out.env);
}

DownloadFailureRecord failure_record(const MrpackFile& file, std::string error) {
  // file_name is the pack path's last component, and the hashes are looked up by the literal keys
  // "sha512" and "sha1".
  return DownloadFailureRecord{file.path, file_name_or_path(file.path), file.downloads,
                               file.hash("sha512"), file.hash("sha1"), file.file_size, std::move(error)};
}

std::string sanitize_file_name(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Each listed character is replaced one for one, e.g. "a:b?" gives "a_b_".
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  }
  std::string_view v = core::trim_ascii(out);
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  // Anything that trims to nothing, such as "..." or "  ", becomes "_".
  return v.empty() ? std::string("_") : std::string(v);
}

std::string file_name_or_path(std::string_view path) {
  std::string_view p = path;
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
  auto cut = p.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? p : p.substr(cut + 1);
  // An empty, "." or ".." component falls back to the whole original text, e.g. "a/.." returns
  // "a/..".
  return name.empty() || name == "." || name == ".." ? std::string(path) : std::string(name);
}

}  // namespace vornic::packs
