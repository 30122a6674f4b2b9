#include "src/updates/swap_leftovers.h"

#include <string>
#include <string_view>

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "vornic-core/sink.h"

namespace quenvar::updates {
namespace fs = std::filesystem;

vornic::platform::Result<fs::path> launcher_file(const std::optional<fs::path>& appimage) {
  if (appimage) return *appimage;
  return vornic::platform::executable_path();
}

fs::path update_backup_path(const fs::path& target) {
  constexpr std::string_view kSuffix = ".old";
  const std::size_t max = vornic::platform::name_max(target.parent_path());
  std::string name = target.filename().string();
  if (name.size() + kSuffix.size() > max && kSuffix.size() < max) name = vornic::platform::cut_name(name, max - kSuffix.size());
  return target.parent_path() / (name + std::string(kSuffix));
}

void remove_dead_swap_leftovers(const fs::path& target, const fs::path& backup) {
  vornic::core::remove_stale_temps_of(target);
  vornic::core::remove_stale_temps_of(backup);
}

}  // namespace quenvar::updates
