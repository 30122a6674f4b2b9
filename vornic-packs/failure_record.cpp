/*
 * Saves, loads and removes an instance's record of failed pack downloads, kept under one fixed
 * name in the instance directory, and checks and readies a file the player picks to stand in for
 * one of them. The fields template names the marker's keys once, and both read_record and to_json
 * go through it, so reading and writing keep the same keys. Writing makes the directory first and
 * then writes the file atomically. Reading and deleting look at the path itself and never through
 * a link. check_repair_file judges a chosen file, and prepare_repair_place clears and makes the
 * place it goes to.
 */
#include "vornic-packs/failure_record.h"

#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/log_sink.h"
#include "vornic-core/json_fields.h"
#include "vornic-core/json_write.h"
#include "vornic-core/sha.h"
#include "vornic-core/text.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/resource_download.h"

namespace vornic::packs {
namespace fs = std::filesystem;

using core::json::Presence;

// Every key is Required, so a record that lacks any of them fails to decode instead of reading
// with defaults.
template <class F, core::json::FieldsOf<DownloadFailureMarker> M>
void fields(F& f, M& m) {
  f("version", m.version, Presence::Required);
  f("modpack_id", m.modpack_id, Presence::Required);
  f("instance_name", m.instance_name, Presence::Required);
  f("version_id", m.version_id, Presence::Required);
  f("created_at", m.created_at, Presence::Required);
  f("failures", m.failures, Presence::Required);
}

void read_record(core::json::RecordReader& r, DownloadFailureMarker& out) {
  core::json::read_fields(r, "DownloadFailureMarker", out);
}

nlohmann::ordered_json to_json(const DownloadFailureMarker& m) { return core::json::write_fields(m); }

fs::path failure_record_path(const fs::path& instance_dir) { return instance_dir / kFailureRecordName; }

Result<fs::path> write_failure_record(const fs::path& instance_dir, const DownloadFailureMarker& marker) {
  std::error_code ec;
  // An existing directory is no error here; only a failure to make one stops the write.
  fs::create_directories(instance_dir, ec);
  if (ec) return fail(ErrorKind::Io, "创建实例目录失败: " + ec.message());
  fs::path path = failure_record_path(instance_dir);
  auto written = core::json::write_pretty_atomic(path, to_json(marker));
  if (written) return path;
  // Only a failure to serialize is a Format error; a failure at any later step of the atomic write
  // is Io.
  if (written.error().step == core::json::WriteError::Step::Serialize) {
    return fail(ErrorKind::Format, fmt::format("序列化失败文件记录失败: {}", written.error().message));
  }
  return fail(ErrorKind::Io, "写入失败文件记录失败: " + written.error().message);
}

Result<void> delete_failure_record(const fs::path& instance_dir) {
  fs::path path = failure_record_path(instance_dir);
  std::error_code ec;
  // symlink_status makes a link at the path count as present, and fs::remove then removes the link
  // itself. Nothing at the path is success.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  fs::remove(path, ec);
  if (ec) return fail(ErrorKind::Io, "删除失败文件记录失败: " + ec.message());
  return {};
}

Result<std::optional<DownloadFailureMarker>> read_failure_record(const fs::path& instance_dir) {
  fs::path path = failure_record_path(instance_dir);
  std::error_code ec;
  // A link, even one to a regular file, and a directory both read as no record at all, not as an
  // error.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::optional<DownloadFailureMarker>();
  auto text = platform::read_file(path);
  if (!text) return fail(ErrorKind::Io, "读取失败文件记录失败: " + text.error().message);
  auto marker = core::json::decode_text<DownloadFailureMarker>(*text);
  // Text that reads but does not decode as a marker is a Format error, not Io.
  if (!marker) return fail(ErrorKind::Format, "解析失败文件记录失败: " + marker.error().message);
  return std::optional<DownloadFailureMarker>(std::move(*marker));
}

Result<void> check_repair_file(const fs::path& file, const DownloadFailureRecord& record) {
  // The size is checked only when the record has one, and before any digest, so a file of the
  // wrong size is refused without hashing it.
  if (record.size) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) return fail(ErrorKind::Io, "读取补齐文件信息失败: " + ec.message());
    if (size != *record.size) {
      return fail(ErrorKind::Checksum, fmt::format("文件大小不匹配，期望 {} 字节，实际 {} 字节", *record.size, size));
    }
  }
  // A non-blank SHA-512 decides alone: when it matches, the SHA-1 is never looked at. A blank or
  // white-space-only one falls through to the SHA-1. With neither digest, only the size (if any)
  // is checked.
  if (record.sha512 && !core::trim_ascii(*record.sha512).empty()) {
    auto ok = verify_file_sha512(file, *record.sha512);
    // The SHA-512 verifier's own error is passed on unchanged.
    if (!ok) return tl::unexpected(ok.error());
    if (!*ok) return fail(ErrorKind::Checksum, "SHA512 校验失败，选择的文件不是缺失文件");
    return {};
  }
  if (record.sha1 && !core::trim_ascii(*record.sha1).empty()) {
    // The SHA-1 is trimmed before it is compared, so white space around it in the record does not
    // fail the check.
    auto same = core::verify_file_digest(core::DigestKind::Sha1, file, core::trim_ascii(*record.sha1));
    if (!same) return fail(ErrorKind::Io, "读取文件校验失败: " + same.error().text(file));
    if (!*same) return fail(ErrorKind::Checksum, "SHA1 校验失败，选择的文件不是缺失文件");
  }
  return {};
}

Result<void> prepare_repair_place(const fs::path& instance_dir, const fs::path& relative, std::string_view folder_text) {
  auto refuse = [&](const fs::path& link) {
    return fail(ErrorKind::UnsafePath, fmt::format("{} 是链接: 补齐文件不会写入链接所指的位置，也不会替换链接",
                                                   platform::log_quoted(link.lexically_relative(instance_dir).generic_string())));
  };
  // Looked at whole first, the place included: a link deeper down refuses before a folder is made.
  if (auto link = internal::first_link_below(instance_dir, relative)) return refuse(*link);
  // Only the parent folders are made, so nothing is ever made at the place itself. A link met
  // while making them is refused with the same text as the check above; any other failure is Io,
  // with `folder_text` before the system's text.
  auto made = internal::make_dirs_no_follow(instance_dir, relative.parent_path());
  if (!made && made.error().is_link) return refuse(made.error().path);
  if (!made) return fail(ErrorKind::Io, std::string(folder_text) + made.error().detail);
  // An empty folder at the place (one a removed DLC's file below it left, say) holds nothing of
  // anyone's and goes; one that holds anything stays, and the repair is refused.
  const fs::path place = instance_dir / relative;
  // A pipe, socket or device at the place is refused with the helper's text, before the directory
  // test below can touch it.
  if (auto special = internal::special_file_at(place, relative.generic_string())) return fail(ErrorKind::UnsafePath, *special);
  std::error_code ec;
  // rmdir removes only an empty folder. For example, an empty folder at "mods/a.jar" goes and the
  // call succeeds, but the same folder holding one file makes rmdir fail, and the repair is
  // refused.
  if (fs::is_directory(fs::symlink_status(place, ec)) && ::rmdir(place.c_str()) != 0) {
    return fail(ErrorKind::Io, fmt::format("{} 处是目录，其中有文件: 补齐文件不会替换它",
                                           platform::log_quoted(relative.generic_string())));
  }
  return {};
}

}  // namespace vornic::packs
