#include "src/modpacks/repair.h"

#include <system_error>

#include "platform/filesystem.h"
#include "src/modpacks/instance_sweep.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/text.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/pack_file_places.h"
#include "vornic-packs/progress.h"
#include "vornic-packs/resource_download.h"
#include "vornic-packs/update_journal.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

using MarkerResult = tl::expected<packs::DownloadFailureMarker, std::string>;

tl::expected<packs::DownloadFailureMarker, std::string> read_existing(const fs::path& dir) {
  auto record = packs::read_failure_record(dir);
  if (!record) return tl::unexpected(record.error().message);
  if (!*record) return tl::unexpected(std::string("当前实例没有失败文件记录"));
  return std::move(**record);
}

// The start both repairs share: the instance's folder, held for the whole repair, its record,
// the record's entry for the failed file, and where that file goes.
struct RepairStart {
  fs::path dir;
  vornic::platform::PathLocks::Guard guard;
  packs::DownloadFailureMarker marker;
  std::size_t entry_index = 0;
  fs::path relative;  // the entry's path
  packs::PackFilePlaces places;

  const packs::DownloadFailureRecord& entry() const { return marker.failures[entry_index]; }
};

tl::expected<RepairStart, std::string> start_repair(std::uint32_t instance_id, const std::string& failure_path,
                                                    const RepairServices& services) {
  auto dir = services.records.resolve_dir(instance_id);
  if (!dir) return tl::unexpected(dir.error());
  auto guard = services.locks.lock(*dir);
  if (packs::update_left_unfinished(*dir)) return tl::unexpected(std::string(kUnfinishedUpdateRepairText));
  // A DLC change a killed process left is taken up first, as a DLC command would.
  if (auto dlc = packs::recover_unfinished_dlc_changes(*dir, services.log); !dlc) return tl::unexpected(dlc.error().message);
  // A killed repair's half-written file goes before this one places anything.
  remove_dead_temp_files_in_instance(*dir);
  auto marker = read_existing(*dir);
  if (!marker) return tl::unexpected(marker.error());
  std::size_t i = 0;
  while (i < marker->failures.size() && marker->failures[i].path != failure_path) ++i;
  if (i == marker->failures.size()) return tl::unexpected(std::string("失败文件记录不存在"));
  auto relative = vornic::core::read_pack_path(failure_path);
  if (!relative) return tl::unexpected(relative.error().message);
  auto places = packs::PackFilePlaces::open(*dir);
  if (!places) return tl::unexpected(places.error().message);
  return RepairStart{*dir, std::move(guard), std::move(*marker), i, relative->path(), std::move(*places)};
}

// The repaired file is the pack's, as if its install had placed it: beneath a DLC the layer record
// learns of it, and the manifest lists it, so the next update judges it as the pack's.
tl::expected<void, std::string> take_repaired_file(RepairStart& start, const fs::path& place) {
  const std::string rel = start.relative.generic_string();
  if (auto noted = start.places.placed(rel, place); !noted) return tl::unexpected(noted.error().message);
  auto digest = start.places.standing(rel);
  if (!digest) return tl::unexpected(std::string("读取补齐文件失败: ") + rel);
  if (auto listed = packs::list_in_install_manifest(start.dir, rel, *digest); !listed) {
    return tl::unexpected(listed.error().message);
  }
  return {};
}

// The common end of both repairs: the entry leaves the record and the summary follows.
MarkerResult remove_failure_entry(std::uint32_t instance_id, const fs::path& dir, const std::string& failure_path,
                                  const RepairServices& services) {
  auto marker = read_existing(dir);
  if (!marker) return marker;
  auto before = marker->failures.size();
  std::erase_if(marker->failures, [&](const packs::DownloadFailureRecord& f) { return f.path == failure_path; });
  if (marker->failures.size() == before) return tl::unexpected(std::string("失败文件记录不存在"));
  auto name = services.records.name_of(instance_id);
  if (!name) return tl::unexpected(name.error());
  if (!marker->failures.empty()) {
    marker->created_at = packs::unix_time_secs();
    auto written = packs::write_failure_record(dir, *marker);
    if (!written) return tl::unexpected(written.error().message);
    if (auto s = services.records.set_partial_failure(*name, marker->failures.size(), written->string()); !s) {
      return tl::unexpected(s.error());
    }
  } else {
    if (auto d = packs::delete_failure_record(dir); !d) return tl::unexpected(d.error().message);
    if (auto s = services.records.set_partial_failure(*name, 0, std::nullopt); !s) return tl::unexpected(s.error());
  }
  return marker;
}

}  // namespace

tl::expected<std::optional<packs::DownloadFailureMarker>, std::string> get_instance_download_failures(
    std::uint32_t instance_id, const RepairServices& services) {
  auto dir = services.records.resolve_dir(instance_id);
  if (!dir) return tl::unexpected(dir.error());
  auto record = packs::read_failure_record(*dir);
  if (!record) return tl::unexpected(record.error().message);
  return std::move(*record);
}

MarkerResult redownload_instance_failure(std::uint32_t instance_id, const std::string& failure_path,
                                         const RepairServices& services, packs::ProgressSink& events) {
  auto start = start_repair(instance_id, failure_path, services);
  if (!start) return tl::unexpected(start.error());
  const fs::path& dir = start->dir;
  const packs::DownloadFailureMarker& marker = start->marker;
  const packs::DownloadFailureRecord& entry = start->entry();
  const fs::path place = start->places.place(start->relative.generic_string());

  packs::MrpackFile file;
  file.path = entry.path;
  if (entry.sha512) file.hashes["sha512"] = *entry.sha512;
  if (entry.sha1) file.hashes["sha1"] = *entry.sha1;
  file.downloads = entry.downloads;
  file.file_size = entry.size;
  packs::ResourceDownloadProgress progress(entry.size.value_or(0), 0, 100);
  packs::PackDownloadContext ctx{services.repair_files,
                                 progress,
                                 events,
                                 packs::EventTexts{marker.modpack_id, marker.version_id, marker.instance_name},
                                 services.log,
                                 "下载队列已关闭",
                                 {}};
  if (auto made = packs::prepare_repair_place(dir, place, "创建资源目录失败: "); !made) {
    return tl::unexpected(made.error().message);
  }
  // A SHA-512 is the check and the size only a hint; a record without one (a CurseForge file with
  // its SHA-1) keeps the length check its install applied.
  const bool has_sha512 = entry.sha512 && !vornic::core::trim_ascii(*entry.sha512).empty();
  auto done = packs::download_pack_resource(
      ctx, packs::PackFileTask{file, dir / place, entry.size.has_value() && !has_sha512});
  if (!done) return tl::unexpected(done.error().message);
  if (auto taken = take_repaired_file(*start, place); !taken) return tl::unexpected(taken.error());
  return remove_failure_entry(instance_id, dir, failure_path, services);
}

MarkerResult repair_instance_failure_with_file(std::uint32_t instance_id, const std::string& failure_path,
                                               const std::string& source_file, const RepairServices& services) {
  auto start = start_repair(instance_id, failure_path, services);
  if (!start) return tl::unexpected(start.error());
  const fs::path& dir = start->dir;
  const packs::DownloadFailureRecord& entry = start->entry();
  const fs::path source(source_file);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return tl::unexpected(std::string("选择的补齐文件不存在"));
  if (auto ok = packs::check_repair_file(source, entry); !ok) return tl::unexpected(ok.error().message);
  const fs::path place = start->places.place(start->relative.generic_string());
  const fs::path target = dir / place;
  if (auto made = packs::prepare_repair_place(dir, place, "创建目标目录失败: "); !made) {
    return tl::unexpected(made.error().message);
  }
  // Copied under a temporary name and checked there: a file that fails never lies at the target.
  auto temp = vornic::platform::unique_temp_path_beside(target);
  if (!temp) return tl::unexpected("复制补齐文件失败: " + temp.error().message);
  fs::copy_file(source, *temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(*temp, ec);
    return tl::unexpected("复制补齐文件失败: " + ec.message());
  }
  if (auto ok = packs::check_repair_file(*temp, entry); !ok) {
    fs::remove(*temp, ec);
    return tl::unexpected(ok.error().message);
  }
  fs::rename(*temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(*temp, ignored);
    return tl::unexpected("复制补齐文件失败: " + ec.message());
  }
  if (auto taken = take_repaired_file(*start, place); !taken) return tl::unexpected(taken.error());
  return remove_failure_entry(instance_id, dir, failure_path, services);
}

}  // namespace quenvar::modpacks
