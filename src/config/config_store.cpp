#include "src/config/config_store.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "src/config/config_repair.h"
#include "src/config/instance_health.h"
#include "src/config/instance_sync.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/log.h"
#include "src/config/launcher_dirs.h"

namespace quenvar {

namespace fs = std::filesystem;
using config_internal::log_line;
using config_internal::LogSink;
using config_internal::path_text;
using config_internal::log_quoted;

namespace {

// What a save answers while the load keeps an unreadable file.
std::string kept_unreadable_text(const fs::path& path) {
  return fmt::format("配置文件 {} 无法解析且未能备份，为保留其中的账号和实例不会覆盖它：请修复、移走或删除该文件后再保存",
                     log_quoted(path_text(path)));
}

// What a load found at "config.json".
struct ReadRecord {
  AppConfig config;
  // The file could not be parsed nor copied whole to "config.json.bak": it is the only copy of
  // the player's accounts and instances, so nothing may be saved over it.
  bool keep_unreadable = false;
};

// The stored record, the defaults for a missing file, or the defaults after setting an
// unparsable file aside as "config.json.bak" (kept where it is when that copy fails).
TextResult<ReadRecord> read_or_reset(const fs::path& path, const LauncherPaths& paths, const LogSink& log) {
  if (!config_internal::exists(path)) {
    log_line(log, "配置文件不存在，创建默认配置");
    return ReadRecord{default_app_config(paths)};
  }
  log_line(log, "配置文件存在，读取内容...");
  auto text = config_internal::read_file(path);
  if (!text) return text_error("读取配置文件失败: " + text.error());
  if (!config_internal::is_valid_utf8(*text)) {
    return text_error("读取配置文件失败: stream did not contain valid UTF-8");
  }
  log_line(log, fmt::format("配置文件内容长度: {} 字符", text->size()));
  auto parsed = parse_app_config_text(*text, /*value_free=*/true, paths);
  if (parsed) {
    log_line(log, "配置文件解析成功");
    return ReadRecord{std::move(*parsed)};
  }
  log_line(log, fmt::format("配置文件解析失败: {}，正在重置...", parsed.error()));
  fs::path backup = path;
  backup.replace_extension("json.bak");
  // The copy, like the file, holds access tokens and the CurseForge key.
  auto copied = config_internal::write_file_atomic(backup, *text, vornic::platform::kSecretFileMode);
  if (!copied) {
    log_line(log, fmt::format("备份无法解析的配置文件到 {} 失败: {}；保留原文件，不会覆盖它，本次使用默认配置",
                              log_quoted(path_text(backup)), copied.error()));
    return ReadRecord{default_app_config(paths), true};
  }
  return ReadRecord{default_app_config(paths)};
}

// Whether "config.json" is still there and still unparsable (so still to be kept).
bool still_unreadable(const fs::path& path, const LauncherPaths& paths) {
  if (!config_internal::exists(path)) return false;
  auto text = config_internal::read_file(path);
  if (!text) return true;
  return !config_internal::is_valid_utf8(*text) || !parse_app_config_text(*text, /*value_free=*/true, paths);
}

}  // namespace

ConfigStore::ConfigStore(std::optional<fs::path> root, LogSink log)
    : root_(std::move(root)), paths_(launcher_paths_under(root_.value_or(fs::path(".")))), log_(std::move(log)) {}

TextResult<fs::path> ConfigStore::root() const {
  if (!root_) return text_error("无法获取启动器所在目录");
  return *root_;
}

TextResult<fs::path> ConfigStore::config_file() const {
  auto dir = root();
  if (!dir) return dir;
  return *dir / "config.json";
}

TextResult<void> ConfigStore::save_unlocked(const AppConfig& config) {
  if (keep_unreadable_) {
    // Until the player repairs, moves or removes the file (or a load manages to copy it).
    if (still_unreadable(fs::path(paths_.config_file), paths_)) {
      std::string text = kept_unreadable_text(fs::path(paths_.config_file));
      log_line(log_, text);
      return text_error(std::move(text));
    }
    keep_unreadable_ = false;
  }
  AppConfig copy = config;
  copy.paths = paths_;
  if (auto r = ensure_launcher_dirs(copy.paths); !r) return r;
  log_line(log_, "尝试保存配置文件: " + log_quoted(copy.paths.config_file));
  auto written = config_internal::write_json_atomic(
      copy.paths.config_file, to_json_value(copy), vornic::platform::kSecretFileMode,
      {"序列化配置失败: ", "写入配置文件失败: "},
      [this](std::string_view text) { log_line(log_, fmt::format("配置内容长度: {} 字符", text.size())); });
  if (!written) return written;
  log_line(log_, "配置文件保存成功");
  return {};
}

std::unique_lock<std::recursive_mutex> ConfigStore::lock() {
  return std::unique_lock<std::recursive_mutex>(mutex_);
}

TextResult<AppConfig> ConfigStore::load() {
  auto held = lock();
  auto path = config_file();
  if (!path) return tl::unexpected(path.error());
  log_line(log_, "尝试加载配置文件: " + log_quoted(path_text(*path)));
  auto read = read_or_reset(*path, paths_, log_);
  if (!read) return tl::unexpected(read.error());
  keep_unreadable_ = read->keep_unreadable;
  TextResult<AppConfig> config = std::move(read->config);
  config->paths = paths_;
  sync_instances_from_disk(*config, log_);
  clear_resolved_instance_errors(*config);
  complete_groups(*config);
  order_favourites_first(*config, log_);
  repair_selections(*config, log_);
  if (keep_unreadable_) {
    log_line(log_, "配置文件无法读取且未能备份，未保存默认配置");
  } else if (auto saved = save_unlocked(*config); !saved) {
    log_line(log_, "保存清理后的配置失败: " + saved.error());
  }
  log_line(log_, fmt::format("加载配置成功，账号数量: {}，实例数量: {}，整合包数量: {}", config->accounts.size(),
                             config->instances.size(), config->modpacks.size()));
  return config;
}

TextResult<AppConfig> ConfigStore::read_raw() {
  auto held = lock();
  auto path = config_file();
  if (!path) return text_error("读取实例配置失败");
  auto text = config_internal::read_file(*path);
  if (!text || !config_internal::is_valid_utf8(*text)) return text_error("读取实例配置失败");
  auto config = parse_app_config_text(*text, /*value_free=*/false, paths_);
  if (!config) return text_error("读取实例配置失败");
  return std::move(*config);
}

TextResult<void> ConfigStore::save(const AppConfig& config) {
  auto held = lock();
  return save_unlocked(config);
}

TextResult<AppConfig> ConfigStore::update(const ConfigChange& change) {
  auto held = lock();
  auto config = load();
  if (!config) return config;
  auto edit = change(*config);
  if (!edit) return tl::unexpected(edit.error());
  if (*edit == ConfigEdit::Changed) {
    if (auto saved = save_unlocked(*config); !saved) return tl::unexpected(saved.error());
  }
  return config;
}

}  // namespace quenvar
