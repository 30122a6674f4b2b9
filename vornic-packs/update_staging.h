#pragma once
// The staging of an update's whole archives (the plain pack, a core archive): each is extracted
// into a folder of its own below ".update-staging" in the instance and its files listed; the
// update's writer then judges them (OverrideWriter::prepare) and, once every archive of the update
// is read and judged, writes them into place in the order staged. Nothing of the instance outside
// ".update-staging" changes here but through that writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/error.h"
#include "vornic-packs/override_writer.h"

namespace vornic::packs {

// What an archive merged by an update is to the install: the pack's own, or a core archive merged
// before it.
enum class ArchiveRole { Pack, Core };

// The root "manifest.json" of a staged archive.
struct StagedManifest {
  bool held = false;  // the archive holds one
  Result<std::optional<CurseForgeManifest>> read = std::optional<CurseForgeManifest>();  // read_curseforge_manifest's answer
};

// The pack's CurseForge manifest as a fresh install finds it, having extracted the core archive
// and the pack's over it: the pack archive's own where it holds a "manifest.json", else the core
// archive's; none where that file is no CurseForge manifest. A file that does not decode fails
// it, with read_curseforge_manifest's text.
Result<std::optional<CurseForgeManifest>> pack_manifest(const StagedManifest& pack,
                                                        const std::optional<StagedManifest>& core = std::nullopt);

// The archives one update staged and has not placed yet (UpdateMerge's stage_archive,
// prepare_staged and place_staged say what a caller sees).
class UpdateStaging {
 public:
  explicit UpdateStaging(std::filesystem::path instance_dir);

  // Extracts `archive` into the next folder below ".update-staging" (the first call clears what an
  // earlier run left there), lists its plain files and reads its root "manifest.json".
  Result<StagedManifest> stage(const std::filesystem::path& archive, ArchiveRole role);
  // Hands the files staged since the last call to `writer.prepare`, less a pack archive's files
  // below the overrides folder of `manifest`, which the CurseForge route writes itself.
  Result<void> prepare(OverrideWriter& writer, const std::optional<CurseForgeManifest>& manifest);
  // Writes the prepared files through `writer`, archive by archive, removing each archive's folder
  // once written and ".update-staging" once none waits.
  Result<void> place(OverrideWriter& writer);
  // Whether staged files still wait to be prepared or placed.
  bool waiting() const { return !staged_.empty(); }
  // The staged files that wait to be placed, instance-relative (a pack archive's, once prepared,
  // less those the CurseForge route writes).
  std::vector<std::filesystem::path> waiting_files() const;

 private:
  struct StagedArchive {
    std::filesystem::path folder;
    ArchiveRole role;
    std::vector<std::string> files;  // relative to `folder`
    bool prepared = false;
  };

  std::filesystem::path root_;
  std::vector<StagedArchive> staged_;  // in the order staged
  int archives_staged_ = 0;
};

}  // namespace vornic::packs
