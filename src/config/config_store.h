#pragma once
// The only way the launcher reads and writes "config.json". Every load repairs the record,
// merges the instances found on disk and saves it back; a raw read gives the file as stored.
// Saves replace the file atomically, and the store's lock runs each load-change-save (and each
// raw read) alone, so no command overwrites another's change with an older record and no reader
// sees a file in the middle of a change. The store is made with the launcher's root and never
// looks anywhere else: the composition root makes one per launcher; tests make their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/log_sink.h"
#include "src/config/app_config.h"
#include "src/bridge/text_result.h"
#include "src/config/set_aside_folders.h"

namespace quenvar {

enum class ConfigEdit { Changed, Unchanged };
using ConfigChange = std::function<TextResult<ConfigEdit>(AppConfig&)>;

class ConfigStore {
 public:
  // `root`: the launcher's root (`choose_launcher_root`). nullopt when it could not be found:
  // loads and raw reads then fail and the paths stand under ".". `log` receives the store's
  // lines (loading, saving, the instance sync, PCL2 favourites, cleanups); without one they are
  // dropped.
  explicit ConfigStore(std::optional<std::filesystem::path> root, vornic::platform::LogSink log = {});
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // The launcher's root, or "无法获取启动器所在目录".
  TextResult<std::filesystem::path> root() const;
  // root / "config.json", or the root's error.
  TextResult<std::filesystem::path> config_file() const;
  // The root, ".modpacks", "user-data" and "config.json" as every record carries them.
  const LauncherPaths& paths() const { return paths_; }
  // Where the configuration's log lines go.
  const vornic::platform::LogSink& log() const { return log_; }

  // Reads (a missing file gives the defaults; an unparsable one is copied to "config.json.bak"
  // and replaced by the defaults), refreshes `paths`, syncs instances from disk, completes
  // groups, orders PCL2 favourites first, repairs the selections and saves (a failed save is
  // only logged). An unparsable file that could not be copied whole is kept as it is: the load
  // gives the defaults without saving, and every save fails (saying so) until the file is
  // repaired, moved or removed. Errors: "无法获取启动器所在目录", "读取配置文件失败: {e}".
  TextResult<AppConfig> load();

  // "config.json" as stored, without the load's repairs or save (a record without `paths` gets
  // the store's); any failure to locate, read or parse it gives "读取实例配置失败".
  TextResult<AppConfig> read_raw();

  // Writes the record with the store's `paths` in the pretty form, mode 0600. Errors: the
  // launcher-directory errors, "序列化配置失败: {e}", "写入配置文件失败: {e}", and
  // "配置文件 {path} 无法解析且未能备份，..." while the load keeps an unreadable file.
  TextResult<void> save(const AppConfig& config);

  // Load, change, save as one step under the store's lock. `change` may fail (nothing more is
  // saved) or report that nothing changed (no save beyond the load's own). Returns the record
  // as it stands afterwards.
  TextResult<AppConfig> update(const ConfigChange& change);

  // Holds the store's lock; loads, raw reads and saves taken inside it by the same thread do not
  // wait. For sequences that update cannot express (reads of the stored file, deletions).
  std::unique_lock<std::recursive_mutex> lock();

  // Removes the trees that deletes and clean-ups set aside in ".modpacks", after they answered.
  SetAsideRemover& set_aside_removals() { return removals_; }

 private:
  TextResult<void> save_unlocked(const AppConfig& config);

  std::optional<std::filesystem::path> root_;
  LauncherPaths paths_;
  vornic::platform::LogSink log_;
  std::recursive_mutex mutex_;
  // The last load kept an unparsable "config.json" it could not copy (see load).
  bool keep_unreadable_ = false;
  SetAsideRemover removals_{log_};
};

}  // namespace quenvar
