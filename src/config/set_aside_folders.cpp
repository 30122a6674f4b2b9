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

void remove_set_aside_leftovers(ConfigStore& store, const SetAsideRemoval& removal) {
  const fs::path modpacks(store.paths().modpacks_dir);
  const fs::path aside = modpacks / kSetAsideFolder;
  if (!config_internal::is_dir(aside) || vornic::platform::is_symlink(aside)) return;
  for (const fs::directory_entry& entry : config_internal::list_dir_sorted(aside)) {
    remove_set_aside(modpacks, entry.path(), removal, store.log());
  }
}

}  // namespace quenvar
