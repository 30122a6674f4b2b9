#include "src/config/set_aside_folders.h"

#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/random.h"
#include "src/config/config_store.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/log.h"
#include "vornic-core/hex.h"

namespace quenvar {

namespace fs = std::filesystem;

namespace {

// The system's own words, without the path the platform layer puts before them.
std::string system_words(const vornic::platform::Error& e) {
  if (e.code != 0) return std::error_code(e.code, std::generic_category()).message();
  return e.message;
}

}  // namespace

bool is_set_aside_folder(const fs::path& entry) { return entry.filename() == kSetAsideFolder; }

TextResult<void> remove_set_aside_tree(const fs::path& store, const fs::path& tree) {
  return config_internal::remove_tree_below(store, tree);
}

TextResult<fs::path> set_folder_aside(const fs::path& store, const fs::path& dir) {
  if (config_internal::has_nul(dir)) return text_error("path contains a NUL character");
  if (!config_internal::is_strictly_inside(store, dir)) return text_error("not inside " + config_internal::path_text(store));
  std::error_code ec;
  fs::create_directory(store / kSetAsideFolder, ec);
  if (ec) return text_error(ec.message());
  std::array<std::uint8_t, 8> random{};
  if (auto filled = vornic::platform::fill_random(random); !filled) return text_error(system_words(filled.error()));
  const fs::path name = fs::path(kSetAsideFolder) / vornic::core::hex_encode(random, vornic::core::HexCase::Lower);
  const fs::path relative = dir.lexically_normal().lexically_relative(store.lexically_normal());
  if (auto moved = vornic::platform::rename_below(store, relative, name); !moved) {
    return text_error(system_words(moved.error()));
  }
  return store / name;
}

void remove_set_aside(const fs::path& store, const fs::path& tree, const SetAsideRemoval& removal,
                      const vornic::platform::LogSink& log) {
  if (auto removed = removal(store, tree); !removed) {
    config_internal::log_line(
        log, fmt::format("删除实例目录 {} 失败: {}", config_internal::path_text(tree), removed.error()));
  }
}

SetAsideRemover::SetAsideRemover(vornic::platform::LogSink log) : log_(std::move(log)) {}

SetAsideRemover::~SetAsideRemover() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void SetAsideRemover::remove_later(fs::path store, fs::path tree, SetAsideRemoval removal) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(Job{std::move(store), std::move(tree), std::move(removal)});
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  changed_.notify_all();
}

void SetAsideRemover::wait_until_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void SetAsideRemover::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A stop ends the thread only once every tree handed over is done.
    changed_.wait(lock, stop, [this] { return !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    remove_set_aside(job.store, job.tree, job.removal, log_);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void remove_set_aside_leftovers(ConfigStore& store, const SetAsideRemoval& removal) {
  const fs::path modpacks(store.paths().modpacks_dir);
  const fs::path aside = modpacks / kSetAsideFolder;
  if (!config_internal::is_dir(aside) || vornic::platform::is_symlink(aside)) return;
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(aside)) {
    store.set_aside_removals().remove_later(modpacks, entry.path(), removal);
  }
}

}  // namespace quenvar
