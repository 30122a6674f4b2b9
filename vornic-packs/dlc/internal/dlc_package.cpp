/*
 * Reads DLC packages through PackArchive and copies their files into an instance.
 * `read_dlc_metadata` finds metadata.json and decodes it under a size cap. `check_dlc_metadata`
 * matches the decoded metadata against the checked id and the instance. `list_dlc_package_files`
 * walks the archive once, hashing each file below ".minecraft" and noting its entry position.
 * `copy_dlc_entry` and `extract_dlc_files` reopen the archive and count entries the same way to
 * reach those positions, so a listing holds only for the same package bytes. Every write goes
 * through `replace_file`, and `extract_dlc_files` checks every target place before the first write
 * and notes each folder and file in the DlcJournal before changing it.
 */
#include "vornic-packs/dlc/internal/dlc_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/text.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/internal/file_below_a_file.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/internal/pack_archive.h"
#include "vornic-packs/internal/replace_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;
using internal::PackArchive;
using internal::ReplaceFailure;

namespace {

// Folds only A–Z, so any other byte, UTF-8 included, must match exactly: "Forge" fits "forge".
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// An empty list allows every value. Both sides are trimmed, so " 1.20.1 " fits "1.20.1".
bool fits(const std::vector<std::string>& allowed, std::string_view value) {
  if (allowed.empty()) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& a) {
                       return same_ignoring_ascii_case(core::trim_ascii(a), core::trim_ascii(value));
                     });
}

Result<PackArchive> open_package(const fs::path& package) {
  auto archive = PackArchive::open(package);
  if (!archive) {
    // The verb in the text tells a failure to open the file from a failure to read the archive in
    // it.
    std::string_view what = archive.error().stage == PackArchive::Stage::OpenFile ? "打开" : "读取";
    return fail(ErrorKind::Io, fmt::format("{} DLC 压缩包失败: {}", what, archive.error().detail));
  }
  return std::move(*archive);
}

// Creates root/relative, refusing a symbolic link on the way; the DLC texts name the link.
std::optional<std::string> make_dlc_dirs(const fs::path& root, const fs::path& relative) {
  auto made = internal::make_dirs_no_follow(root, relative);
  if (made) return std::nullopt;
  // Only a link refusal adds the path it found.
  if (made.error().is_link) return made.error().detail + ": " + made.error().path.string();
  return made.error().detail;
}

}  // namespace

void read_record(core::json::RecordReader& r, DlcMetadataTargets& out) {
  r.record("DlcMetadataTargets");
  r.optional("minecraft", out.minecraft);
  r.optional("loaders", out.loaders);
  r.optional("modpack_ids", out.modpack_ids);
}

void read_record(core::json::RecordReader& r, DlcMetadata& out) {
  r.record("DlcMetadata");
  r.required("format_version", out.format_version);
  r.required("id", out.id);
  r.required("name", out.name);
  r.required("version", out.version);
  r.optional("description", out.description);
  r.optional("author", out.author);
  r.optional("homepage", out.homepage);
  r.optional("entry_root", out.entry_root);
  r.optional("removed_files", out.removed_files);
  r.optional("targets", out.targets);
}

// Scans entries in order and returns at the first file named exactly "metadata.json".
Result<DlcMetadata> read_dlc_metadata(const fs::path& package) {
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 DLC 压缩包失败: {}", entry.error()));
    // The archive ended without such a file.
    if (!*entry) return fail(ErrorKind::Format, "DLC 包缺少 metadata.json");
    // The name is compared exactly, so a metadata.json inside a subfolder, or a folder entry of
    // that name, is passed over.
    if ((*entry)->name != "metadata.json" || (*entry)->is_directory) continue;
    std::string text;
    bool too_large = false;
    // The callback stops the read as soon as the next chunk would take the text past
    // kMaxDlcMetadataBytes, so the text never holds more than the cap.
    if (auto err = archive->read([&](std::span<const std::byte> chunk) {
          too_large = text.size() + chunk.size() > kMaxDlcMetadataBytes;
          if (!too_large) text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return !too_large;
        })) {
      return fail(ErrorKind::Format, fmt::format("读取 metadata.json 失败: {}", *err));
    }
    if (too_large) {
      return fail(ErrorKind::Format,
                  fmt::format("读取 metadata.json 失败: metadata.json is larger than {} bytes", kMaxDlcMetadataBytes));
    }
    auto metadata = core::json::decode_text<DlcMetadata>(text);
    if (!metadata) return fail(ErrorKind::Format, fmt::format("解析 metadata.json 失败: {}", metadata.error().message));
    return *metadata;
  }
}

Result<void> check_dlc_metadata(const DlcMetadata& metadata, std::string_view checked_id,
                                std::string_view requested_id, const DlcInstance& instance) {
  // A field holding only spaces counts as missing.
  if (core::trim_ascii(metadata.id).empty() || core::trim_ascii(metadata.name).empty() ||
      core::trim_ascii(metadata.version).empty()) {
    return fail(ErrorKind::Format, "metadata.json 缺少必填字段 id/name/version");
  }
  // The trimmed id must equal checked_id, while the text shows requested_id and the id as written.
  if (core::trim_ascii(metadata.id) != checked_id) {
    return fail(ErrorKind::Unsupported, fmt::format("DLC ID 不匹配：期望 {}，实际 {}", requested_id, metadata.id));
  }
  // Only modpack_ids and minecraft are checked; loaders are read but play no part here. An empty
  // list fits any instance.
  if (metadata.targets &&
      !(fits(metadata.targets->modpack_ids, instance.modpack_id) && fits(metadata.targets->minecraft, instance.game_version))) {
    return fail(ErrorKind::Unsupported, "该 DLC 与当前实例不兼容");
  }
  return {};
}

Result<std::vector<DlcPackageEntry>> list_dlc_package_files(const fs::path& package) {
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  const core::PackPath root{{".minecraft"}, true};
  std::map<std::string, DlcPackageEntry> files;
  bool has_root = false;
  // Position counts every entry, folders and skipped names included, just as copy_dlc_entry and
  // extract_dlc_files count, so the recorded positions line up.
  for (std::size_t position = 0;; ++position) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 DLC 条目失败: {}", entry.error()));
    if (!*entry) break;
    const std::string& name = (*entry)->name;
    // A link would be written as a file holding its target, or lead a later write elsewhere.
    if ((*entry)->is_link) return fail(ErrorKind::Unsupported, fmt::format("DLC 包含不支持的链接条目: {}", name));
    if ((*entry)->is_directory) {
      // A folder entry makes nothing, whatever its name: it is passed over, as it always was, so
      // that a package an earlier release installed still reads. One written in the root shows
      // the package has one.
      const std::size_t start = name.find_first_not_of("/\\");
      const std::size_t end = name.find_first_of("/\\", start);
      if (start != std::string::npos && name.compare(start, end - start, ".minecraft") == 0) has_root = true;
      continue;
    }
    // Read as every route reads a pack's names: a file aimed at the root that cannot be read is
    // refused.
    auto relative = core::read_pack_path_below(name, root);
    if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
    // A file outside the root is skipped and does not count as showing the root.
    if (!*relative) continue;
    has_root = true;
    std::string path = (*relative)->text();
    // A path the launcher keeps for its own state is refused, not skipped.
    if (core::is_launcher_state_path(path)) {
      return fail(ErrorKind::UnsafePath, fmt::format("Archive path is not safe: {}", name));
    }
    // Each file is read in full here so its SHA-256 can be recorded with its position.
    core::Hasher hasher(core::DigestKind::Sha256);
    if (auto err = archive->read([&](std::span<const std::byte> chunk) {
          hasher.update(chunk);
          return true;
        })) {
      return fail(ErrorKind::Format, fmt::format("读取 DLC 文件失败: {}", *err));
    }
    // A path named twice is what its last entry holds, as a copy of every entry in order leaves
    // it (and as an earlier release's install did).
    files.insert_or_assign(path, DlcPackageEntry{path, name, hasher.hex(), position});
  }
  // The root counts as present if either a folder entry or a file below it was seen.
  if (!has_root) return fail(ErrorKind::Format, "DLC 包缺少 .minecraft/ 目录");
  // No copy can place both a file and another below it: the second would fail half way through.
  std::set<std::string> paths;
  std::vector<DlcPackageEntry> entries;
  for (auto& [path, entry] : files) {
    paths.insert(path);
    entries.push_back(std::move(entry));
  }
  if (auto clash = internal::file_below_a_file(paths)) {
    return fail(ErrorKind::UnsafePath,
                "创建 DLC 目标目录失败: " + internal::in_the_way_text(clash->above, clash->below, "是 DLC 的文件"));
  }
  // Back into archive order, so extraction can meet every entry in one forward pass.
  std::sort(entries.begin(), entries.end(),
            [](const DlcPackageEntry& a, const DlcPackageEntry& b) { return a.position < b.position; });
  return entries;
}

// Failures become one text naming the DLC and its package path.
tl::expected<std::vector<DlcPackageEntry>, std::string> list_installed_dlc_package(const fs::path& instance_dir,
                                                                                   const std::string& dlc_id) {
  const fs::path package = dlc_package_path(instance_dir, dlc_id);
  auto listed = list_dlc_package_files(package);
  if (!listed) {
    return tl::unexpected(fmt::format("无法读取 DLC {} 的缓存包 {}: {}", dlc_id, package.string(), listed.error().message));
  }
  return std::move(*listed);
}

std::optional<std::string> copy_plain_file(const fs::path& from, const fs::path& to, const std::function<int()>& write_error) {
  // With O_NOFOLLOW, a link at `from` fails to open rather than having its target read.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return internal::os_error_text(errno);
  auto written = internal::replace_file(to, [&](const auto& take) -> std::optional<std::string> {
    std::byte buffer[8192];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return internal::os_error_text(errno);
      if (n == 0) return std::nullopt;
      // When `take` refuses a chunk the loop ends without an error of its own, and replace_file's
      // result decides the outcome.
      if (!take(std::span<const std::byte>(buffer, static_cast<std::size_t>(n)))) return std::nullopt;
    }
  }, write_error);
  ::close(in);
  if (!written) return written.error().detail;
  return std::nullopt;
}

std::optional<std::string> copy_dlc_entry(const fs::path& package, const DlcPackageEntry& entry, const fs::path& target,
                                          const std::function<int()>& write_error) {
  // Each call reopens the package and scans from the first entry, so the cost grows with the
  // entry's position.
  auto archive = open_package(package);
  if (!archive) return archive.error().message;
  for (std::size_t position = 0;; ++position) {
    auto header = archive->next();
    if (!header) return header.error();
    // The archive ended before the entry's position was reached.
    if (!*header) return std::string("entry missing");
    if (position != entry.position) continue;
    auto done = internal::replace_file(target, [&](const auto& take) { return archive->read(take); }, write_error);
    if (!done) return done.error().detail;
    return std::nullopt;
  }
}

namespace {

// Writes one entry whose header the archive has just read, as extract_dlc_files says.
Result<void> write_entry(PackArchive& archive, const fs::path& instance_dir, const DlcPackageEntry& entry,
                         const std::function<Result<void>(const DlcPackageEntry&)>& before_write, DlcJournal& journal) {
  const fs::path relative(entry.path);
  const fs::path target = instance_dir / relative;
  // The journal notes the folders before they are made, and the target's content before it is
  // replaced, so each note comes ahead of its change.
  if (auto noted = journal.will_make_dirs(instance_dir, relative.parent_path()); !noted) return noted;
  if (auto err = make_dlc_dirs(instance_dir, relative.parent_path())) {
    return fail(ErrorKind::Io, fmt::format("创建 DLC 目标目录失败: {}", *err));
  }
  // Checked again just before writing: check_places_free ran before any entry was written, and
  // before_write runs after this.
  if (platform::is_symlink(target)) {
    return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败 {}: refusing to write through a symbolic link", target.string()));
  }
  // before_write may stop the copy of this entry and of every entry after it.
  if (auto before = before_write(entry); !before) return before;
  if (auto noted = journal.will_change(target, entry.sha256); !noted) return noted;
  auto done = internal::replace_file(target, [&](const auto& take) { return archive.read(take); }, journal.write_error());
  if (done) return {};
  // A read failure is the package's fault (Format); create and write failures are Io.
  switch (done.error().stage) {
    case ReplaceFailure::Stage::Create:
      return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败 {}: {}", target.string(), done.error().detail));
    case ReplaceFailure::Stage::Read:
      return fail(ErrorKind::Format, fmt::format("读取 DLC 文件 {} 失败: {}", entry.entry_name, done.error().detail));
    case ReplaceFailure::Stage::Write:
      break;
  }
  // The entry is named: a failure here is often the package's own fault (a link entry over a
  // folder another entry made).
  return fail(ErrorKind::Io, fmt::format("写入 DLC 文件失败: {}: {}", entry.entry_name, done.error().detail));
}

// A file that cannot go where it belongs, a folder or a link at its place, a file or a link on its
// way, stops the copy before the first is written, with the text its write would give: the write
// would fail there, half way through.
Result<void> check_places_free(const fs::path& instance_dir, const std::vector<DlcPackageEntry>& entries) {
  // Checks every entry before any is written, so a bad place leaves the instance untouched.
  for (const DlcPackageEntry& entry : entries) {
    const fs::path relative(entry.path);
    if (auto stop = internal::first_not_a_folder(instance_dir, relative.parent_path())) {
      if (fs::is_symlink(stop->status)) {
        return fail(ErrorKind::Io, fmt::format("创建 DLC 目标目录失败: {}: {}", internal::kLinkRefusal,
                                               (instance_dir / stop->at).string()));
      }
      if (stop->status.type() == fs::file_type::not_found) continue;  // missing is made
      return fail(ErrorKind::Io,
                  "创建 DLC 目标目录失败: " + internal::in_the_way_text(stop->at, entry.path, "不是目录"));
    }
    const fs::path target = instance_dir / relative;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    // symlink_status reports the link itself, not the place it points to.
    if (fs::is_symlink(status)) {
      return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败 {}: {}", target.string(), internal::kLinkRefusal));
    }
    if (fs::is_directory(status)) {
      return fail(ErrorKind::Io,
                  fmt::format("创建 DLC 目标文件失败: {} 处是目录，DLC 的文件不会替换它", platform::log_quoted(entry.path)));
    }
    // A pipe, a socket or a device has no content to keep: replaced, it would be lost for good.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      return fail(ErrorKind::Io, fmt::format("创建 DLC 目标文件失败: {} 处是特殊文件（管道、套接字或设备），DLC 的文件不会替换它",
                                             platform::log_quoted(entry.path)));
    }
  }
  return {};
}

}  // namespace

Result<std::uint64_t> extract_dlc_files(const fs::path& package, const fs::path& instance_dir,
                                        const std::vector<DlcPackageEntry>& entries,
                                        const std::function<Result<void>(const DlcPackageEntry&)>& before_write,
                                        DlcJournal& journal) {
  if (auto free = check_places_free(instance_dir, entries); !free) return tl::unexpected(free.error());
  auto archive = open_package(package);
  if (!archive) return tl::unexpected(archive.error());
  // Keyed by position, so begin() is always the lowest entry still to write. For positions {2, 5},
  // entries 0, 1, 3 and 4 are skipped, and the loop ends after 5 without reading further.
  std::map<std::size_t, const DlcPackageEntry*> by_position;
  for (const DlcPackageEntry& e : entries) by_position[e.position] = &e;
  std::uint64_t written = 0;
  for (std::size_t position = 0; !by_position.empty(); ++position) {
    auto header = archive->next();
    // If the archive ends or fails while entries remain, the text names the lowest one not yet
    // written.
    if (!header || !*header) {
      const DlcPackageEntry& missing = *by_position.begin()->second;
      std::string why = header ? std::string("entry missing") : header.error();
      return fail(ErrorKind::Format, fmt::format("读取 DLC 文件 {} 失败: {}", missing.entry_name, why));
    }
    auto it = by_position.find(position);
    if (it == by_position.end()) continue;
    const DlcPackageEntry& entry = *it->second;
    by_position.erase(it);
    // Stops at the first failure; the entries written before it stay in place.
    if (auto w = write_entry(*archive, instance_dir, entry, before_write, journal); !w) return tl::unexpected(w.error());
    ++written;
  }
  return written;
}

}  // namespace vornic::packs
