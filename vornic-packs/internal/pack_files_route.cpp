#include "vornic-packs/internal/pack_files_route.h"

#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "vornic-core/pack_path.h"
#include "vornic-packs/internal/file_below_a_file.h"
#include "vornic-packs/progress.h"
#include "vornic-packs/records.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

namespace {

// An override folder entry that a file of the pack stands at or on the way to: the files could
// never all be placed, and the folder entry is no file any writer is told of.
std::optional<PrepareFailure> folder_in_the_way(const fs::path& root, const std::vector<fs::path>& downloads,
                                                const std::vector<fs::path>& archive_files,
                                                const OverrideListing& listed) {
  if (listed.folders.empty()) return std::nullopt;
  std::set<std::string> files, folders;
  for (const fs::path& f : downloads) files.insert(f.generic_string());
  for (const fs::path& f : archive_files) files.insert(f.generic_string());
  for (const fs::path& f : listed.files) files.insert(f.generic_string());
  for (const fs::path& f : listed.folders) folders.insert(f.generic_string());
  auto clash = file_below_a_file(files, folders);
  // A file below a file is the writer's to refuse, in its own words.
  if (!clash || !clash->below.ends_with("/")) return std::nullopt;
  return PrepareFailure{fs::path(clash->below), {OverrideWriteFailure::Stage::CreateDirectory, root / clash->above,
                                                 in_the_way_text(clash->above, clash->below, "是整合包的文件")}};
}

}  // namespace

Result<PackInstallOutcome> install_pack_files(PackInstallContext& ctx, const core::HttpClient& client,
                                              PackFilesRoute route) {
  std::vector<PackFileTask>& tasks = route.tasks;
  auto listed = route.list_overrides();
  if (!listed) return tl::unexpected(listed.error());
  const std::vector<fs::path>& override_files = listed->files;
  std::vector<fs::path> relatives;
  for (const auto& t : tasks) relatives.push_back(t.target.lexically_relative(ctx.instance_dir));
  for (const auto* paths : {&relatives, &listed->files, &listed->folders}) {
    for (const fs::path& relative : *paths) {
      if (auto fits = core::check_pack_place(ctx.instance_dir, relative.generic_string()); !fits) {
        return fail(ErrorKind::UnsafePath, fits.error().message);
      }
    }
  }
  if (auto refused = folder_in_the_way(ctx.instance_dir, relatives, ctx.archive_files, *listed)) {
    return tl::unexpected(refusal_error(*refused, route.override_refusal_text));
  }
  relatives.insert(relatives.end(), override_files.begin(), override_files.end());
  InstanceOverrideWriter direct(ctx.instance_dir);
  OverrideWriter& writer = ctx.overrides != nullptr ? *ctx.overrides : direct;
  const std::set<fs::path> is_override(override_files.begin(), override_files.end());
  // Told of every file before the first is placed, so an update records them all at once and
  // keeps the player's copy of a file instead of downloading it.
  if (auto prepared = writer.prepare(relatives); !prepared) {
    return tl::unexpected(refusal_error(prepared.error(), [&](const PrepareFailure& refused) {
      if (is_override.contains(refused.relative)) return route.override_refusal_text(refused);
      return fmt::format("{}: {}",
                         refused.failure.stage == OverrideWriteFailure::Stage::CreateDirectory ? "创建资源目录失败"
                                                                                               : "创建资源文件失败",
                         refused.failure.detail);
    }));
  }
  std::erase_if(tasks, [&](const PackFileTask& t) {
    return !writer.accepts_download(t.target.lexically_relative(ctx.instance_dir));
  });
  for (PackFileTask& t : tasks) {
    if (auto elsewhere = writer.download_place(t.target.lexically_relative(ctx.instance_dir))) {
      t.elsewhere = ctx.instance_dir / *elsewhere;
    }
  }
  if (ctx.before_downloads) {
    if (auto ready = ctx.before_downloads(); !ready) return tl::unexpected(ready.error());
  }

  ResourceDownloadProgress progress(route.total_bytes, route.download_start, route.download_end);
  PlacingHooks hooks = placing_through(ctx.overrides, ctx.instance_dir);
  PackDownloadContext dl{client,   progress, ctx.events,          ctx.texts,
                        ctx.log,  route.queue_closed_text, ctx.stop, std::move(hooks.before_rename),
                        std::move(hooks.after_rename)};
  PackInstallOutcome out;
  auto downloaded = download_and_collect(dl, tasks, ctx.instance_dir, out);
  if (!downloaded) return tl::unexpected(downloaded.error());
  const std::uint64_t bytes = progress.downloaded_bytes();
  auto emit = [&](std::uint8_t at, std::string message) {
    return emit_modpack_download_progress(ctx.events,
                                          ctx.texts.payload("extracting", bytes, progress.total, at, std::move(message)));
  };
  if (auto s = emit(route.overrides_at, std::move(route.overrides_message)); !s) return tl::unexpected(s.error());

  auto overrides = route.write_overrides(writer, out.written_files);
  if (!overrides) return tl::unexpected(overrides.error());

  auto meta = route.write_launch_metadata();
  if (!meta) return tl::unexpected(meta.error());
  out.written_files.insert(meta->document);
  out.written_files.insert(meta->placeholder);
  // A failed download whose path a later writer filled (an override file) is no missing file:
  // the instance holds what a successful download would have been replaced with, and a repair
  // would put the download's bytes over it.
  std::erase_if(out.failures, [&](const DownloadFailureRecord& failed) {
    auto relative = core::read_pack_path(failed.path);
    return relative && out.written_files.contains(relative->text());
  });
  if (auto s = emit(route.done_at, std::move(route.done_message)); !s) return tl::unexpected(s.error());

  out.game_version = meta->game_version;
  out.file_count = *downloaded + *overrides + 2;
  return out;
}

Error refusal_error(const PrepareFailure& refused, const std::function<std::string(const PrepareFailure&)>& text) {
  if (refused.relative.empty()) return {ErrorKind::Io, refused.failure.detail};
  return {ErrorKind::Io, text(refused)};
}

}  // namespace vornic::packs::internal
