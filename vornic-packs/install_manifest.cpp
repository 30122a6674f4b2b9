/*
 * Builds, reads, writes and amends the instance's install manifest. The fields templates name the
 * keys once, and decoding and writing both use them. record_install_manifest walks the instance
 * with collect, hashing each regular file the manifest collects, then writes through
 * write_install_manifest, which writes atomically and lets a caller refuse the text first.
 * read_install_manifest and list_in_install_manifest both pass each listed path through
 * core::read_pack_path, so only paths it accepts are acted on.
 */
#include "vornic-packs/install_manifest.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/json_fields.h"
#include "vornic-core/json.h"
#include "vornic-core/json_write.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/sha.h"

namespace vornic::packs {
namespace fs = std::filesystem;

using core::json::Presence;

template <class F, core::json::FieldsOf<InstalledFileInfo> I>
void fields(F& f, I& i) {
  f("path", i.path, Presence::Required);
  f("sha256", i.sha256, Presence::Required);
}

template <class F, core::json::FieldsOf<InstallManifest> M>
void fields(F& f, M& m) {
  f("version", m.version, Presence::Required);
  f("installed_at", m.installed_at, Presence::Required);
  f("files", m.files, Presence::Required);
}

void read_record(core::json::RecordReader& r, InstalledFileInfo& out) {
  core::json::read_fields(r, "InstalledFileInfo", out);
}

void read_record(core::json::RecordReader& r, InstallManifest& out) {
  core::json::read_fields(r, "InstallManifest", out);
}

nlohmann::ordered_json to_json_value(const InstalledFileInfo& i) { return core::json::write_fields(i); }

nlohmann::ordered_json to_json(const InstallManifest& m) { return core::json::write_fields(m); }

Result<std::string> sha256_hex_of_file(const fs::path& path) {
  auto hex = core::hash_plain_file(core::DigestKind::Sha256, path);
  if (hex) return std::move(*hex);
  const core::FileHashError& e = hex.error();
  // A link or anything else that is no plain file gets a fixed reason, not the system's.
  if (e.step == core::FileHashError::Step::NotPlainFile) return fail(ErrorKind::Io, "打开文件计算 hash 失败: not a regular file");
  // Nothing at the path is worded with the system's reason; any other failure to open, as a read's.
  const bool nothing_there = e.step == core::FileHashError::Step::Open && (e.error_number == ENOENT || e.error_number == ENOTDIR);
  if (nothing_there) return fail(ErrorKind::Io, "打开文件计算 hash 失败: " + e.reason());
  return fail(ErrorKind::Io, "读取文件计算 hash 失败: " + e.text(path));
}

namespace {

// Recursive and depth-first over names sorted in each folder, so the same tree gives the same
// order of entries on every run. `root` stays the instance directory while `dir` descends.
Result<void> collect(const fs::path& dir, const fs::path& root, std::vector<InstalledFileInfo>& out) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) return fail(ErrorKind::Io, fmt::format("读取目录失败 {}: {}", dir.string(), names.error().message));
  for (const auto& name : *names) {
    fs::path p = dir / name;
    // For example, dir "<root>/mods" and name "a.jar" give "mods/a.jar", which is the form both
    // checks below expect.
    std::string rel = p.lexically_relative(root).generic_string();
    // A name no pack can place is the player's, and a manifest lists only what its reader reads.
    if (!core::manifest_collects(rel) || !core::read_pack_path(rel)) continue;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    // An entry whose status cannot be read is skipped silently, not reported.
    if (ec) continue;
    // symlink_status: a link, even one to a folder, is neither a directory nor a regular file
    // here, so it is never entered or hashed.
    if (fs::is_directory(st)) {
      // A folder that cannot be listed anywhere below stops the whole walk, and nothing is
      // written.
      if (auto r = collect(p, root, out); !r) return r;
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    auto hash = sha256_hex_of_file(p);
    // A file that cannot be hashed is left out of the manifest rather than failing the walk.
    if (hash) out.push_back({rel, *hash});
  }
  return {};
}

}  // namespace

std::optional<std::map<std::string, std::string>> read_install_manifest(const fs::path& instance_dir) {
  auto text = platform::read_file(instance_dir / core::kInstallManifestName);
  // A missing or unreadable file and one that does not decode both give nullopt, so callers cannot
  // tell the two apart.
  if (!text) return std::nullopt;
  auto manifest = core::json::decode_text<InstallManifest>(*text);
  if (!manifest) return std::nullopt;
  std::map<std::string, std::string> files;
  for (const auto& f : manifest->files) {
    auto safe = core::read_pack_path(f.path);
    if (!safe) continue;  // never act on a path outside the instance
    // The key is the path as read_pack_path normalizes it, so two spellings of one path fold into
    // one entry, and the later digest wins.
    files[safe->text()] = f.sha256;
  }
  return files;
}

Result<void> write_install_manifest(const fs::path& instance_dir, const InstallManifest& manifest,
                                    const std::function<Result<void>(std::string_view text)>& before_write) {
  // A default Result<void> holds a value, so with no `before_write` the callback agrees to the
  // write.
  Result<void> noted;
  auto written = core::json::write_pretty_atomic(instance_dir / core::kInstallManifestName, to_json(manifest),
                                                 platform::kDefaultFileMode, [&](std::string_view text) {
                                                   if (before_write) noted = before_write(text);
                                                   return noted.has_value();
                                                 });
  // The caller's refusal is returned ahead of anything the write itself reported.
  if (!noted) return noted;
  if (!written && written.error().step == core::json::WriteError::Step::Serialize) {
    return fail(ErrorKind::Format, "序列化安装清单失败: " + written.error().message);
  }
  if (!written) return fail(ErrorKind::Io, "写入安装清单失败: " + written.error().message);
  return {};
}

Result<std::size_t> record_install_manifest(const fs::path& instance_dir, const std::string& version,
                                            std::uint64_t now_secs) {
  // The files list starts empty and is filled only by the walk.
  InstallManifest m{version, now_secs, {}};
  if (auto r = collect(instance_dir, instance_dir, m.files); !r) return tl::unexpected(r.error());
  if (auto w = write_install_manifest(instance_dir, m); !w) return tl::unexpected(w.error());
  // The count is the number of files listed, which is the number written.
  return m.files.size();
}

Result<void> list_in_install_manifest(const fs::path& instance_dir, const std::string& relative, const std::string& sha256) {
  if (!core::manifest_collects(relative)) return {};
  auto text = platform::read_file(instance_dir / core::kInstallManifestName);
  // No manifest, or one that does not decode, is success with nothing written, so an instance
  // without a manifest never gains one here.
  if (!text) return {};
  auto manifest = core::json::decode_text<InstallManifest>(*text);
  if (!manifest) return {};
  // Every entry whose normalized path equals `relative` is dropped, duplicates included, and the
  // new one is added at the end. `relative` is compared as given, so it matches only in the
  // normalized form. An entry read_pack_path refuses is kept as it was.
  std::erase_if(manifest->files, [&](const InstalledFileInfo& f) {
    auto safe = core::read_pack_path(f.path);
    return safe && safe->text() == relative;
  });
  manifest->files.push_back({relative, sha256});
  return write_install_manifest(instance_dir, *manifest);
}

std::uint64_t unix_time_secs() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which is clamped to 0 so the unsigned cast
  // cannot wrap.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace vornic::packs
