#include "src/config/instance_health.h"

#include <vector>

#include "src/config/folder_rules.h"
#include "src/config/game_content.h"
#include "src/config/instance_dirs.h"
#include "src/config/internal/fs.h"
#include "src/config/internal/instance_folders.h"

namespace quenvar {

namespace fs = std::filesystem;

namespace {

// The first existing candidate folder that is the instance's own.
std::optional<fs::path> own_folder(const fs::path& store, const AppConfig& config, const Instance& inst) {
  fs::path located = locate_instance_dir(store, config, inst);
  fs::path flat = join_sanitized_folder(store, inst.instance_name);
  std::vector<fs::path> candidates{located};
  if (flat != located) candidates.push_back(flat);
  for (const fs::path& dir : candidates) {
    if (!config_internal::is_dir(dir) || !config_internal::is_own_instance_folder(store, dir, config)) continue;
    return dir;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> incomplete_instance_folder(const fs::path& store, const AppConfig& config,
                                                   const Instance& inst) {
  auto dir = own_folder(store, config, inst);
  if (!dir || !check_instance_files(*dir)) return std::nullopt;
  return dir;
}

void clear_resolved_instance_errors(AppConfig& config) {
  fs::path store(config.paths.modpacks_dir);
  if (!config_internal::is_dir(store)) return;
  for (Instance& inst : config.instances) {
    if (inst.install_state != InstallState::Error || config_internal::belongs_to_other_launcher(inst)) continue;
    if (!inst.last_error || !is_instance_files_warning(*inst.last_error)) continue;
    auto dir = own_folder(store, config, inst);
    if (!dir || check_instance_files(*dir)) continue;
    inst.install_state = InstallState::Installed;
    inst.last_error.reset();
  }
}

}  // namespace quenvar
