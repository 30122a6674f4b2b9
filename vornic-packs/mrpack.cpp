/*
 * Reads a Modrinth pack's index, keeps the client's resource files and hands them, with the pack's
 * override entries and its launch document, to the shared pack-files route. install_mrpack reads
 * and checks the index, drops client-unsupported files, and checks every download path for safety
 * and duplicates. It then fills a PackFilesRoute whose callbacks list the override files
 * (list_override_files), write them (write_told_overrides) and write the launch metadata. Both
 * override passes open the archive afresh and read each entry name below "overrides/" or
 * "client-overrides/" the same way, so the files the writer is told of are the files it is later
 * handed.
 */
#include "vornic-packs/mrpack.h"

#include "vornic-core/text.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "vornic-core/archive/extract_limits.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/internal/capped_entry.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/mrpack_index_text.h"
#include "vornic-packs/internal/pack_files_route.h"
#include "vornic-packs/launch_metadata.h"
#include "vornic-packs/resource_download.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// Each stage has its own wording; the trailing return covers a stage value outside the three
// enumerators and yields the bare detail.
std::string override_failure_text(const OverrideWriteFailure& f) {
  switch (f.stage) {
    case OverrideWriteFailure::Stage::CreateDirectory: return fmt::format("创建覆盖目录失败: {}", f.detail);
    case OverrideWriteFailure::Stage::CreateFile: return fmt::format("创建覆盖文件失败: {}", f.detail);
    case OverrideWriteFailure::Stage::WriteFile: return fmt::format("写入覆盖文件失败: {}", f.detail);
  }
  return f.detail;
}

// The two folders whose entries are placed in the instance, the later over the earlier.
const std::vector<core::PackPath>& override_folders() {
  // Built once on first call and returned by reference, so both override passes walk the same two
  // folders in the same order.
  static const std::vector<core::PackPath> folders{{{"overrides"}, true}, {{"client-overrides"}, true}};
  return folders;
}

// The override entries the writing pass writes, in one listing pass, read as it reads them.
Result<internal::OverrideListing> list_override_files(const fs::path& pack) {
  // Every archive entry is counted, including those outside the override folders, so the entry cap
  // covers the whole archive.
  std::uint64_t entries = 0;
  internal::OverrideListing listing;
  auto archive = internal::open_mrpack(pack);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 .mrpack 条目失败: {}", entry.error()));
    // A null entry marks the end of the archive.
    if (!*entry) break;
    // Breaking here lets the single check after the loop report the cap; with a cap of N the
    // message reads "N+1 > N".
    if (++entries > core::MAX_ARCHIVE_ENTRIES) break;
    for (const core::PackPath& folder : override_folders()) {
      auto relative = core::read_pack_path_below((*entry)->name, folder);
      // A name that cannot be read as a safe path below the folder ends the listing, with the
      // reader's message as the error text.
      if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
      // A null result means the entry is not below this folder; launcher state is left out here as
      // the writing pass skips it, keeping the listing in step with write_told_overrides.
      if (!*relative || core::is_launcher_state_path((*relative)->text())) continue;
      ((*entry)->is_directory ? listing.folders : listing.files).push_back((*relative)->path());
    }
  }
  if (entries > core::MAX_ARCHIVE_ENTRIES) {
    return fail(ErrorKind::Format, fmt::format("Archive has too many entries: {} > {}", entries, core::MAX_ARCHIVE_ENTRIES));
  }
  return listing;
}

// The writer's refusal of an override file, worded as the failure to place it.
std::string refusal_text(const PrepareFailure& refused) { return override_failure_text(refused.failure); }

}  // namespace

// Only formatVersion and game are required; the other keys may be absent.
void read_record(core::json::RecordReader& r, MrpackIndex& out) {
  r.record("MrpackIndex");
  r.required("formatVersion", out.format_version);
  r.required("game", out.game);
  r.optional("versionId", out.version_id);
  r.optional("name", out.name);
  r.optional("summary", out.summary);
  r.optional("dependencies", out.dependencies);
  r.optional("files", out.files);
}

// Decoding comes before the checks, so a malformed document fails as Format and only a well-formed
// one can fail as Unsupported.
Result<MrpackIndex> read_mrpack_index(const fs::path& pack) {
  auto text = internal::read_mrpack_index_text(pack);
  if (!text) return tl::unexpected(text.error());
  auto index = core::json::decode_text<MrpackIndex>(*text);
  if (!index) return fail(ErrorKind::Format, fmt::format("解析 modrinth.index.json 失败: {}", index.error().message));
  // Only format version 1 and game "minecraft" pass; formatVersion 2, for example, yields "暂不支持
  // formatVersion=2 的 .mrpack".
  if (index->format_version != 1) {
    return fail(ErrorKind::Unsupported, fmt::format("暂不支持 formatVersion={} 的 .mrpack", index->format_version));
  }
  if (index->game != "minecraft") {
    return fail(ErrorKind::Unsupported, fmt::format("暂不支持 game={} 的 .mrpack", index->game));
  }
  return std::move(*index);
}

// A listing error counts as false, the same as an archive that does not list the index.
bool holds_mrpack_index(const fs::path& archive) {
  auto listed = internal::lists_mrpack_index(archive);
  return listed && *listed;
}

std::vector<MrpackFile> filter_client_mrpack_files(const std::vector<MrpackFile>& files) {
  std::vector<MrpackFile> out;
  for (const MrpackFile& f : files) {
    // A file with no env, or no client value, is kept; only a client value that lower-cases to
    // "unsupported" (such as "Unsupported") drops it. Order is kept.
    bool unsupported = f.env && f.env->client && core::ascii_lower(*f.env->client) == "unsupported";
    if (!unsupported) out.push_back(f);
  }
  return out;
}

namespace {

// Writes the entries under "overrides/" and "client-overrides/" (the later entry of one path
// wins) through `writer`, in one pass, once the writer was told of the files
// list_override_files lists, each name read as that listing read it; launcher state paths are
// skipped and logged. Adds the written paths to `written` and yields their count.
Result<std::uint64_t> write_told_overrides(const fs::path& pack, OverrideWriter& writer, std::set<std::string>& written,
                                           const platform::LogSink& log) {
  // The archive is opened again, so this pass reads from the first entry regardless of the listing
  // pass.
  auto archive = internal::open_mrpack(pack);
  if (!archive) return tl::unexpected(archive.error());
  std::uint64_t count = 0;
  // Only files add their declared size; directory entries continue before the sum is touched.
  std::uint64_t declared_total = 0;
  internal::InflatedBytes inflated;
  for (;;) {
    auto next = archive->next();
    if (!next) return fail(ErrorKind::Format, fmt::format("读取 .mrpack 条目失败: {}", next.error()));
    if (!*next) break;
    const internal::PackEntry& entry = **next;
    std::optional<core::PackPath> relative;
    // Every folder is tried and the last match kept; an unsafe name below any folder fails the
    // whole write.
    for (const core::PackPath& folder : override_folders()) {
      auto below = core::read_pack_path_below(entry.name, folder);
      if (!below) return fail(ErrorKind::UnsafePath, below.error().message);
      if (*below) relative = std::move(*below);
    }
    if (!relative) continue;
    // Unlike the listing pass, which skips launcher state silently, this pass logs each skipped
    // entry.
    if (core::is_launcher_state_path(relative->text())) {
      internal::log_line(log, fmt::format("[MRPACK] 跳过启动器状态路径: {}", entry.name));
      continue;
    }
    if (entry.is_directory) {
      if (auto made = writer.make_directory(relative->path()); !made) {
        return fail(ErrorKind::Io, override_failure_text(made.error()));
      }
      continue;
    }
    // Checked before adding so the sum cannot wrap: when declared_total is near UINT64_MAX, a
    // declared size larger than the room left fails as overflow instead of wrapping to a small
    // total.
    if (declared_total > UINT64_MAX - entry.declared_size) return fail(ErrorKind::Format, "Archive extracted size overflow");
    declared_total += entry.declared_size;
    if (declared_total > core::MAX_EXTRACTED_BYTES) {
      return fail(ErrorKind::Format,
                  fmt::format("Archive extracted size exceeds limit: {} > {}", declared_total, core::MAX_EXTRACTED_BYTES));
    }
    // The bytes actually inflated are capped too: a declared size can lie.
    auto done = writer.write_file(relative->path(), internal::capped_entry_content(*archive, inflated));
    // The cap is checked before the write's own result, so once the inflated bytes pass it the
    // size error is reported whatever the write returned.
    if (inflated.is_over_cap) {
      return fail(ErrorKind::Format,
                  fmt::format("Archive extracted size exceeds limit: {} > {}", inflated.total, core::MAX_EXTRACTED_BYTES));
    }
    if (!done) return fail(ErrorKind::Io, override_failure_text(done.error()));
    // False means the writer chose to leave the file alone; such a file is neither counted nor
    // added to written.
    if (*done) {
      ++count;
      written.insert(relative->text());
    }
  }
  return count;
}

}  // namespace

Result<PackInstallOutcome> install_mrpack(const fs::path& pack, PackInstallContext& ctx, const core::HttpClient& client) {
  auto index = read_mrpack_index(pack);
  if (!index) return tl::unexpected(index.error());
  std::vector<MrpackFile> kept = filter_client_mrpack_files(index->files);
  std::uint64_t total = 0;
  // Files without a size add 0, and saturating_add holds the sum at its ceiling instead of
  // wrapping.
  for (const auto& f : kept) total = saturating_add(total, f.file_size.value_or(0));
  // A total of 0 (no sizes known, or no files kept) is shown as no total rather than zero.
  std::optional<std::uint64_t> shown_total = total == 0 ? std::nullopt : std::optional(total);

  auto sent = emit_modpack_download_progress(
      ctx.events, ctx.texts.payload("extracting", 0, shown_total, ctx.band_start,
                                    fmt::format("已解析 .mrpack：{} 个资源文件", kept.size())));
  if (!sent) return tl::unexpected(sent.error());

  // Every path is checked before the first download, so a bad entry leaves nothing running.
  internal::PackFilesRoute route;
  // Keyed by the read path's text, so two index paths that read to the same text count as
  // duplicates even when written differently.
  std::set<std::string> paths;
  for (const MrpackFile& f : kept) {
    auto relative = core::read_pack_path(f.path);
    if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
    // Two downloads to one name would race, and which one stays would be chance.
    if (std::string key = relative->text(); !paths.insert(key).second) {
      return fail(ErrorKind::Format, fmt::format("modrinth.index.json 中的文件路径重复: {}", key));
    }
    // The duplicate check runs before this skip, so a launcher state path listed twice still fails
    // the install.
    if (core::is_launcher_state_path(relative->text())) {
      internal::log_line(ctx.log, fmt::format("[MRPACK] 跳过启动器状态路径: {}", f.path));
      continue;
    }
    // The target joins the instance directory with the read path, not the raw index text; tasks
    // keep the kept files' order.
    route.tasks.push_back(PackFileTask{f, ctx.instance_dir / relative->path(), false});
  }
  route.total_bytes = total;
  route.download_start = ctx.band_start;
  route.download_end = ctx.band_end;
  // The download, overrides and done marks all sit at band_end, so progress after the downloads
  // stays at the band's end.
  route.overrides_at = ctx.band_end;
  route.done_at = ctx.band_end;
  route.queue_closed_text = "下载队列已关闭";
  route.overrides_message = "正在复制 overrides 并写入启动元数据";
  route.done_message = "Modrinth 资源安装完成";
  // These lambdas capture pack, ctx and index by reference; they are only valid while
  // install_mrpack runs, and install_pack_files is called before it returns.
  route.list_overrides = [&] { return list_override_files(pack); };
  route.override_refusal_text = refusal_text;
  route.write_overrides = [&](OverrideWriter& writer, std::set<std::string>& written) {
    return write_told_overrides(pack, writer, written, ctx.log);
  };
  route.write_launch_metadata = [&] { return write_mrpack_launch_metadata(ctx.instance_dir, index->dependencies); };
  auto out = internal::install_pack_files(ctx, client, std::move(route));
  if (!out) return tl::unexpected(out.error());
  // The index's versionId is copied onto the outcome only after a successful install.
  out->version_name = index->version_id;
  return out;
}

}  // namespace vornic::packs
