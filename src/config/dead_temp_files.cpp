/*
 * Sweeps stale temporary files from the root folder, then from the modpacks folder, then from each
 * direct sub-folder of the modpacks folder, and goes no deeper.
 */
#include "src/config/dead_temp_files.h"

#include <filesystem>
#include <system_error>

#include "src/config/config_store.h"
#include "vornic-core/sink.h"

namespace quenvar {

namespace fs = std::filesystem;

void remove_dead_temp_files(const ConfigStore& store) {
  vornic::core::remove_stale_temp_files(store.paths().root_dir);
  const fs::path modpacks(store.paths().modpacks_dir);
  vornic::core::remove_stale_temp_files(modpacks);
  std::error_code ec;
  // An error opening or advancing the listing ends the loop quietly, so the sub-folders are swept
  // only as far as they can be listed.
  for (fs::directory_iterator it(modpacks, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_ec;
    // symlink_status keeps a link to a directory from counting as a directory, and a status error
    // leaves the entry skipped.
    if (fs::is_directory(it->symlink_status(status_ec))) vornic::core::remove_stale_temp_files(it->path());
  }
}

}  // namespace quenvar
