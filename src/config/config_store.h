#pragma once
// The only way the launcher reads and writes "config.json". Every load repairs the record,
// merges the instances found on disk and saves it back. Saves replace the file atomically, and
// the store's lock runs each load-change-save alone, so no command overwrites another's change
// with an older record. The composition root makes one store per launcher; tests make their own.

#include <functional>
#include <mutex>

#include "src/config/app_config.h"
#include "src/config/text_result.h"

namespace quenvar {

enum class ConfigEdit { Changed, Unchanged };
using ConfigChange = std::function<TextResult<ConfigEdit>(AppConfig&)>;

class ConfigStore {
 public:
  ConfigStore() = default;
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // Reads (a missing file gives the defaults; an unparsable one is copied to "config.json.bak"
  // and replaced by the defaults), refreshes `paths`, syncs instances from disk, completes
  // groups, orders PCL2 favourites first, repairs the selections and saves (a failed save is
  // only logged). Errors: "无法获取启动器所在目录", "读取配置文件失败: {e}".
  TextResult<AppConfig> load();

  // Writes the record with recomputed `paths` in the pretty form, mode 0600. Errors: the
  // launcher-directory errors, "序列化配置失败: {e}", "写入配置文件失败: {e}".
  TextResult<void> save(const AppConfig& config);

  // Load, change, save as one step under the store's lock. `change` may fail (nothing more is
  // saved) or report that nothing changed (no save beyond the load's own). Returns the record
  // as it stands afterwards.
  TextResult<AppConfig> update(const ConfigChange& change);

  // Holds the store's lock; loads and saves taken inside it by the same thread do not wait.
  // For sequences that update cannot express (reads of the stored file, deletions).
  std::unique_lock<std::recursive_mutex> lock();

 private:
  std::recursive_mutex mutex_;
};

}  // namespace quenvar
