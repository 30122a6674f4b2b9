#pragma once
// install_into_instance: the frame every install into an instance folder of the store runs in
// (the catalogue install, the link install, the ZIP import). It takes the folder's lock for the
// whole install, makes and checks the folder (an update first takes up a DLC change a killed
// process left), runs the install's own work on a PackRun, cleans up after a failure, and answers
// with what the run did.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/modpacks/modpack_services.h"
#include "src/modpacks/pack_run.h"
#include "vornic-packs/records.h"
#include "vornic-packs/update_merge.h"

namespace quenvar::modpacks {

// The id and name of the group folder that holds the instance.
struct GroupRecord {
  std::string id;
  std::string name;
};

// The filled-folder error of the link install and the ZIP import.
inline constexpr std::string_view kFolderNotEmpty = "实例目录已存在且不为空，请删除它或选择其他实例名称";

struct InstanceInstall {
  std::string group;  // the folder under ".modpacks" that holds the instance
  std::string instance_name;
  // Written beside the instance folder (the group's metadata file) when set.
  std::optional<GroupRecord> group_record;
  vornic::packs::EventTexts texts;
  // An update merges into the instance under this strategy; it may find the folder filled, and
  // one that does not exist yet is made and filled.
  std::optional<vornic::packs::ModpackUpdateStrategy> update;
  // A fresh install may also go into a filled folder that holds a CurseForge "manifest.json".
  bool accepts_curseforge_folder = false;
  std::string_view not_empty_text;  // the error when a fresh install finds the folder filled
  // After a failure the folder a fresh install made is removed and "failed" is sent.
  bool cleans_up_after_failure = true;
  // The run's starting version and game version; the packs' own names replace them.
  std::string version;
  std::optional<std::string> game_version;
  std::string source_url;  // as the result reports it
};

// The install's own work inside the folder; the error is the text the page shows.
using InstallWork = std::function<tl::expected<void, std::string>(PackRun& run, const std::filesystem::path& dir)>;

// The store's folder errors, "读取实例目录失败: {e}", `not_empty_text`, or the work's error.
tl::expected<vornic::packs::DownloadModpackResult, std::string> install_into_instance(
    const InstanceInstall& install, const ModpackServices& services, vornic::packs::ProgressSink& events,
    const InstallWork& work);

}  // namespace quenvar::modpacks
