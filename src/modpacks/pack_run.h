#pragma once
// PackRun: one install's work inside its instance folder, shared by the catalogue install, the
// link install and the ZIP import: events, putting an archive in place (extracting it, or merging
// it under the update strategy), the Modrinth and CurseForge routes, and the records written at
// the end.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/modpacks/modpack_services.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/pack_install.h"
#include "vornic-packs/records.h"
#include "vornic-packs/update_merge.h"

namespace quenvar::modpacks {

// A pack taken by the CurseForge route whose archive carries no CurseForge manifest.
inline constexpr std::string_view kCurseForgeManifestMissing = "CurseForge 整合包缺少 manifest.json";

class PackRun {
 public:
  // With `update` the instance is merged under that strategy, else extracted afresh.
  PackRun(std::filesystem::path dir, vornic::packs::EventTexts texts, vornic::packs::ProgressSink& events,
          const ModpackServices& services, std::optional<vornic::packs::ModpackUpdateStrategy> update);
  // Removes the archives the run downloaded, whatever its outcome.
  ~PackRun();
  PackRun(const PackRun&) = delete;
  PackRun& operator=(const PackRun&) = delete;

  // Where an archive the run downloads lies (`name`, as "1.0.zip", in the instance folder): a
  // temporary name that tells whose process wrote it, so what a killed run left there is swept as
  // dead and never counted as the folder's content, nor taken for a player's file.
  // "创建下载文件失败: {e}".
  tl::expected<std::filesystem::path, std::string> archive_path(std::string_view name);

  tl::expected<void, std::string> emit(std::string stage, std::uint8_t progress, std::string message);

  // Puts the pack's archive in place on a blocking thread: extracts it (fresh) or merges it
  // (update). `task_prefix` goes before the text of a failed blocking task. An update stages the
  // archive, reads the pack's manifest (its own, else `core`'s: stage_core_archive) and judges
  // every staged file, then places them, adding their count; where that manifest is a CurseForge
  // one they wait, and install_curseforge_if_present places them once the pack's downloads and
  // overrides are judged too. A fresh install adds the count of the files extracted. An update of a
  // pack that must be a CurseForge one (`needs_curseforge_manifest`) whose archives carry no such
  // manifest fails with kCurseForgeManifestMissing before anything is placed.
  tl::expected<void, std::string> place_archive(const std::filesystem::path& archive, std::string_view task_prefix,
                                                const std::optional<vornic::packs::StagedManifest>& core = std::nullopt,
                                                bool needs_curseforge_manifest = false);
  // The core archive, before the pack's: a fresh install extracts it, adding its count. An update
  // only stages it and yields its "manifest.json" for place_archive: nothing of the instance
  // changes before the pack's archive is read and judged too, and its files are placed first.
  tl::expected<std::optional<vornic::packs::StagedManifest>, std::string> stage_core_archive(
      const std::filesystem::path& archive, std::string_view task_prefix);

  tl::expected<void, std::string> install_modrinth(const std::filesystem::path& archive, std::uint8_t start,
                                                   std::uint8_t end);
  // Installs the archive by the Modrinth route when it holds a Modrinth index, whatever its name
  // or the way it came; false when it holds none (nothing done).
  tl::expected<bool, std::string> install_modrinth_if_present(const std::filesystem::path& archive, std::uint8_t start,
                                                              std::uint8_t end);
  // Installs the pack's CurseForge files when the pack's manifest is a CurseForge one (an
  // update's as place_archive read it, a fresh install's from the instance); false when it is
  // none. An update places its staged archives between judging the pack's files and the first
  // download.
  tl::expected<bool, std::string> install_curseforge_if_present(const std::filesystem::path& archive,
                                                                std::uint8_t start, std::uint8_t end);

  // The manifest (an update's merge, or with `record_fresh_manifest` a recording of the fresh
  // instance) and the failure record, written or removed.
  tl::expected<void, std::string> finish_records(const std::string& modpack_id, const std::string& instance_name,
                                                 const std::string& version_id, bool record_fresh_manifest = true);

  // After a failure: an update records what its merge already changed.
  void abandon();

  std::uint64_t count = 0;
  std::vector<vornic::packs::DownloadFailureRecord> failures;
  std::string version;
  std::optional<std::string> game_version;
  std::optional<std::string> failure_record_path;

 private:
  void take(const vornic::packs::PackInstallOutcome& outcome);
  // The pack's CurseForge manifest: an update's as place_archive read it from the new version
  // (whatever the strategy kept on disk), a fresh install's from the instance.
  vornic::packs::Result<std::optional<vornic::packs::CurseForgeManifest>> curseforge_manifest() const;
  // An update's step: places the files its merge staged and judged (nothing when none wait);
  // adds their count.
  vornic::packs::Result<void> place_staged_archive();
  vornic::packs::PackInstallContext context(std::uint8_t start, std::uint8_t end);

  std::filesystem::path dir_;
  vornic::packs::EventTexts texts_;
  vornic::packs::ProgressSink& events_;
  const ModpackServices& services_;
  std::optional<vornic::packs::UpdateMerge> merge_;
  std::optional<vornic::packs::CurseForgeManifest> update_manifest_;  // an update's, by place_archive
  std::vector<std::filesystem::path> archives_;
  std::set<std::string> extracted_folders_;  // made by a fresh extraction (PackInstallContext)
};

}  // namespace quenvar::modpacks
