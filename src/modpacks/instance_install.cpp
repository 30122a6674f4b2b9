#include "src/modpacks/instance_install.h"

#include <algorithm>
#include <system_error>

#include "platform/filesystem.h"
#include "src/config/instance_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/modpacks/instance_sweep.h"
#include "vornic-core/sink.h"
#include "vornic-packs/dlc/dlc_operations.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

tl::expected<bool, std::string> directory_is_empty(const fs::path& dir);
packs::DownloadModpackResult result_of(const PackRun& run, const InstanceInstall& install, const fs::path& dir);

}  // namespace

tl::expected<packs::DownloadModpackResult, std::string> install_into_instance(const InstanceInstall& install,
                                                                            const ModpackServices& services,
                                                                            packs::ProgressSink& events,
                                                                            const InstallWork& work) {
  auto store = services.modpacks_dir();
  if (!store) return tl::unexpected(store.error());
  const fs::path dir = local_instance_dir(*store, install.group, install.instance_name);
  // Looked at before the wait: an update of a folder that stood when the command began and is
  // gone once the lock is held lost its instance to a delete meanwhile, and does not make it
  // again; a folder that never stood is made, and the update fills it.
  const bool stood = vornic::platform::is_dir(dir);
  // Held for the whole install: a second install, update or repair of this folder waits.
  auto guard = services.locks.lock(dir);
  if (install.update && stood) {
    if (auto here = check_instance_not_deleted(dir); !here) return tl::unexpected(here.error());
    // A DLC change a killed process left is taken up first, as a DLC command would: undone later,
    // it could put a kept copy back where this update places or drops a file.
    if (auto dlc = packs::recover_unfinished_dlc_changes(dir, services.log); !dlc) return tl::unexpected(dlc.error().message);
  }
  // The group's mark comes before anything is made inside its folder: a process killed between
  // the two leaves a marked group folder, never an unmarked one the scan would list as an instance.
  if (install.group_record && dir.has_parent_path()) {
    vornic::core::remove_stale_temp_files(dir.parent_path());
    if (auto meta = write_modpack_folder_metadata(dir.parent_path(), install.group_record->id,
                                                  install.group_record->name, "");
        !meta) {
      return tl::unexpected(meta.error());
    }
  }
  if (auto made = ensure_instance_dir(dir); !made) return tl::unexpected(made.error());
  // What a killed install, update or repair left half written is no content of the folder: it
  // goes before the folder is judged and before any file is placed in it.
  remove_dead_temp_files_in_instance(dir);
  auto empty = directory_is_empty(dir);
  if (!empty) return tl::unexpected(empty.error());
  std::error_code ec;
  if (!*empty && !install.update &&
      !(install.accepts_curseforge_folder && fs::is_regular_file(fs::symlink_status(dir / "manifest.json", ec)))) {
    return tl::unexpected(std::string(install.not_empty_text));
  }

  PackRun run{dir, install.texts, events, services, install.update};
  run.version = install.version;
  run.game_version = install.game_version;
  if (auto ok = work(run, dir); !ok) {
    run.abandon();
    if (install.cleans_up_after_failure) {
      if (!install.update && *empty) (void)vornic::platform::remove_all_no_follow(dir);
      (void)events.emit(install.texts.payload("failed", 0, std::nullopt, 0, ok.error()));
    }
    return tl::unexpected(ok.error());
  }
  return result_of(run, install, dir);
}

namespace {

// Whether the directory holds nothing of anyone's: no entry but a dead process's temporary files
// and folders that hold nothing either (what a killed first install leaves); a link is content.
// "读取实例目录失败: {e}".
tl::expected<bool, std::string> directory_is_empty(const fs::path& dir) {
  auto names = vornic::platform::list_dir_sorted(dir);
  if (!names) return tl::unexpected("读取实例目录失败: " + names.error().message);
  for (const std::string& name : *names) {
    if (vornic::core::names_stale_temp_file(name)) continue;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir / name, ec))) return false;
    auto inner = directory_is_empty(dir / name);
    if (!inner || !*inner) return inner;
  }
  return true;
}

packs::DownloadModpackResult result_of(const PackRun& run, const InstanceInstall& install, const fs::path& dir) {
  packs::DownloadModpackResult result;
  result.success = run.failures.empty();
  result.instance_name = install.instance_name;
  result.version = run.version;
  result.game_version = run.game_version;
  result.install_path = dir.string();
  result.source_url = install.source_url;
  result.extracted_files = run.count;
  result.partial_failures = run.failures;
  result.failure_record_path = run.failure_record_path;
  return result;
}

}  // namespace

}  // namespace quenvar::modpacks
