/*
 * Maps the DLC layer record to and from JSON and keeps it on disk as layers.json under the
 * instance's ".quenvar/dlc-layers" folder. The three `fields` templates name each struct's JSON
 * keys once, and `read_fields` and `write_fields` use them in both directions, so a key added
 * there is both read and written. `read_dlc_layers` refuses a link on the way to the file, returns
 * a default record when the file is missing, and reports I/O and parse failures apart.
 * `write_dlc_layers` first clears leftover temporary files, then either deletes an empty record
 * with whatever folders it leaves empty, or makes its folder without following links and writes
 * the record atomically.
 */
#include "vornic-packs/dlc/internal/dlc_layers.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/json_fields.h"
#include "vornic-core/json_write.h"
#include "vornic-core/sink.h"
#include "vornic-packs/dlc/internal/dlc_own_places.h"
#include "vornic-packs/internal/journal.h"
#include "vornic-packs/internal/no_follow_dirs.h"

namespace vornic::packs {

namespace fs = std::filesystem;
using core::json::Presence;

// Every layer key is optional, so a layer with a key absent still reads and the member keeps its
// declared default.
template <class F, core::json::FieldsOf<DlcLayer> L>
void fields(F& f, L& l) {
  f("dlc", l.dlc, Presence::Optional);
  f("sha256", l.sha256, Presence::Optional);
  f("kept", l.kept, Presence::Optional);
  f("pack", l.pack, Presence::Optional);
}

// Only op and path are required: which of the other keys a step carries depends on its op.
template <class F, core::json::FieldsOf<DlcLayerStep> S>
void fields(F& f, S& s) {
  f("op", s.op, Presence::Required);
  f("path", s.path, Presence::Required);
  f("kept", s.kept, Presence::Optional);
  f("dlc", s.dlc, Presence::Optional);
  f("sha256", s.sha256, Presence::Optional);
  f("over", s.over, Presence::Optional);
  f("to", s.to, Presence::Optional);
  f("line", s.line, Presence::Optional);
}

template <class F, core::json::FieldsOf<DlcLayers> R>
void fields(F& f, R& r) {
  f("format_version", r.format_version, Presence::Required);
  f("next_kept", r.next_kept, Presence::Required);
  f("paths", r.paths, Presence::Optional);
  f("pending", r.pending, Presence::Optional);
}

void read_record(core::json::RecordReader& r, DlcLayer& out) { core::json::read_fields(r, "DlcLayer", out); }
void read_record(core::json::RecordReader& r, DlcLayerStep& out) { core::json::read_fields(r, "DlcLayerStep", out); }
void read_record(core::json::RecordReader& r, DlcLayers& out) { core::json::read_fields(r, "DlcLayers", out); }
nlohmann::ordered_json to_json_value(const DlcLayer& l) { return core::json::write_fields(l); }
nlohmann::ordered_json to_json_value(const DlcLayerStep& s) { return core::json::write_fields(s); }

fs::path dlc_layers_dir(const fs::path& instance_dir) { return instance_dir / ".quenvar" / "dlc-layers"; }
fs::path dlc_layers_file(const fs::path& instance_dir) { return dlc_layers_dir(instance_dir) / "layers.json"; }
fs::path dlc_kept_path(const fs::path& instance_dir, const std::string& kept) {
  return dlc_layers_dir(instance_dir) / "kept" / kept;
}

std::string dlc_layers_text(const DlcLayers& layers) { return core::json::dump_pretty(core::json::write_fields(layers)); }

// next_kept plays no part here, so an empty record is deleted whatever its counter holds, and
// reading it back afterwards yields next_kept 0.
bool dlc_layers_empty(const DlcLayers& layers) { return layers.paths.empty() && layers.pending.empty(); }

Result<DlcLayers> read_dlc_layers(const fs::path& instance_dir) {
  const fs::path file = dlc_layers_file(instance_dir);
  // Each component from the instance folder down to layers.json is checked for a symbolic link
  // before anything is read.
  if (auto link = internal::first_link_below(instance_dir, file.lexically_relative(instance_dir))) {
    return tl::unexpected(dlc_linked_place_error(*link));
  }
  auto text = platform::read_file(file);
  // A missing file is no error: the result is a default record (format_version 1, next_kept 0, no
  // paths, no pending steps).
  if (!text && text.error().code == ENOENT) return DlcLayers{};
  if (!text) return fail(ErrorKind::Io, fmt::format("读取 DLC 层记录失败 {}: {}", file.string(), text.error().message));
  auto layers = core::json::decode_text<DlcLayers>(*text);
  // A file that reads but does not decode is a Format error, kept apart from the Io error of an
  // unreadable one.
  if (!layers) return fail(ErrorKind::Format, fmt::format("读取 DLC 层记录失败 {}: {}", file.string(), layers.error().message));
  return *layers;
}

Result<void> write_dlc_layers(const fs::path& instance_dir, const DlcLayers& layers) {
  const fs::path dir = dlc_layers_dir(instance_dir);
  const fs::path file = dlc_layers_file(instance_dir);
  auto failed = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("写入 DLC 层记录失败 {}: {}", file.string(), e));
  };
  // Nothing is written, listed or removed through a link: the record's folder is the launcher's.
  const fs::path relative = dir.lexically_relative(instance_dir);
  // The path down to "kept" passes through the record's folder, so this one check covers the
  // folder as well as its kept copies.
  if (auto link = internal::first_link_below(instance_dir, relative / "kept")) {
    return tl::unexpected(dlc_linked_place_error(*link));
  }
  // A killed write of the record, or of a kept copy, leaves its temporary file here: nothing
  // else would ever take it away.
  core::remove_stale_temp_files(dir);
  core::remove_stale_temp_files(dir / "kept");
  if (dlc_layers_empty(layers)) {
    if (auto r = platform::remove_file_below(instance_dir, relative / "layers.json"); !r) return failed(r.error().message);
    // The kept copies went with their layers; a folder that still holds something stays.
    (void)platform::remove_empty_dir_below(instance_dir, relative / "kept");
    (void)platform::remove_empty_dir_below(instance_dir, relative);
    // The parent of the record's folder is synced so that the removals in it last across a crash.
    if (auto synced = internal::sync_folder(dir.parent_path()); !synced) return failed(synced.error());
    return {};
  }
  // The folder is made without following links. The record then goes through the atomic JSON
  // writer, whose temporary files are what the clean-up above removes.
  if (auto err = internal::make_folder_no_follow(instance_dir, dir)) return failed(*err);
  if (auto w = core::json::write_pretty_atomic(file, core::json::write_fields(layers)); !w) return failed(w.error().message);
  return {};
}

}  // namespace vornic::packs
