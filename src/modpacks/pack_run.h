#pragma once
// PackRun: one install's work inside its instance folder, shared by the catalogue install, the
// link install and the ZIP import: events, putting an archive in place (extracting it, or merging
// it under the update strategy), the Modrinth and CurseForge routes, and the records written at
// the end. Fresh or update, nothing of the pack is placed or downloaded before every file of it
// (its archives' files, its downloads, its override files) is read and judged; only a fresh
// install's archive that cannot be read through is extracted at once, the extraction then saying
// what it meets.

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
#include "vornic-packs/fresh_install_writer.h"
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
  // overrides are judged too. A fresh install does the same with the archives it holds (the core
  // archive's, then this one), read where they lie: the pack's manifest is the archive's own, else
  // the core archive's, else the instance's "manifest.json"; a file below another file of them
  // fails with "创建目录失败: {e}" before anything is extracted; it adds the count of the files
  // extracted. Where an archive cannot be read through, a fresh install extracts both at once
  // and reads the manifest from the instance, leaving their errors to the extraction. An update of
  // a pack that must be a CurseForge one (`needs_curseforge_manifest`) whose archives carry no such
  // manifest fails with kCurseForgeManifestMissing before anything is placed.
  tl::expected<void, std::string> place_archive(const std::filesystem::path& archive, std::string_view task_prefix,
                                                const std::optional<vornic::packs::StagedManifest>& core = std::nullopt,
                                                bool needs_curseforge_manifest = false);
  // The core archive, before the pack's. Nothing of the instance changes before the pack's archive
  // or index is read and judged too, and the core archive's files are placed first: a fresh
  // install holds it as it is (its count is added once extracted), an update stages it and yields
  // its "manifest.json" for place_archive.
  tl::expected<std::optional<vornic::packs::StagedManifest>, std::string> stage_core_archive(
      const std::filesystem::path& archive, std::string_view task_prefix);

  // A held core archive's files are judged with the index's downloads and override files, and
  // placed before the first download.
  tl::expected<void, std::string> install_modrinth(const std::filesystem::path& archive, std::uint8_t start,
                                                   std::uint8_t end);
  // Installs the archive by the Modrinth route when it holds a Modrinth index, whatever its name
  // or the way it came; false when it holds none (nothing done).
  tl::expected<bool, std::string> install_modrinth_if_present(const std::filesystem::path& archive, std::uint8_t start,
                                                              std::uint8_t end);
  // Installs the pack's CurseForge files when the pack's manifest, as place_archive read it, is a
  // CurseForge one; false when it is none. The archives place_archive left waiting are placed
  // between judging the pack's files and the first download.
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
  // A fresh install's steps. Tells the writer the held archives' files at once, so a file below
  // another of them fails ("创建目录失败: {e}") before anything is extracted; with `reads_manifest`
  // the pack's manifest is read first, and the pack archive's copy of a CurseForge overrides
  // folder is left out, as the route writes those files where they belong. Where an archive
  // cannot be read through, the held archives are extracted at once instead (the manifest then
  // read from the instance).
  vornic::packs::Result<void> judge_held_archives(bool reads_manifest);
  // Extracts the held archives in the order held, adding their count and the folders they made;
  // a core archive is removed once extracted.
  vornic::packs::Result<void> extract_held_archives();
  // An update's step: places the files its merge staged and judged (nothing when none wait);
  // adds their count.
  vornic::packs::Result<void> place_staged_archive();
  vornic::packs::PackInstallContext context(std::uint8_t start, std::uint8_t end);

  std::filesystem::path dir_;
  vornic::packs::EventTexts texts_;
  vornic::packs::ProgressSink& events_;
  const ModpackServices& services_;
  std::optional<vornic::packs::UpdateMerge> merge_;
  std::optional<vornic::packs::FreshInstallWriter> fresh_;  // a fresh install's writer
  // The pack's CurseForge manifest as place_archive read it: an update's from the new version
  // (whatever the strategy kept on disk), a fresh install's as its extraction would leave it.
  std::optional<vornic::packs::CurseForgeManifest> manifest_;
  // A fresh install's archive not yet extracted; a core archive serves nothing once extracted and
  // goes then, before the instance is recorded, while the pack's may still be read for overrides.
  struct HeldArchive {
    std::filesystem::path path;
    bool goes_once_extracted = false;
  };
  std::vector<HeldArchive> held_;  // in order
  std::vector<std::filesystem::path> archives_;
  std::set<std::string> extracted_folders_;  // made by a fresh extraction (PackInstallContext)
  std::vector<std::filesystem::path> archive_files_;  // what the held archives place (PackInstallContext)
};

}  // namespace quenvar::modpacks
