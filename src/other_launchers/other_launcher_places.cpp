#include "src/other_launchers/other_launcher_places.h"

#include <string>
#include <system_error>

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "vornic-core/text.h"

namespace quenvar {

namespace fs = std::filesystem;

using vornic::platform::is_dir;

namespace {

// Prism's data folders without a setting, in the order they are looked in.
std::vector<fs::path> usual_prism_roots() {
  std::vector<fs::path> candidates;
  if (auto data = vornic::platform::data_home()) candidates.push_back(*data / "PrismLauncher");
  if (auto home = vornic::platform::home_dir()) {
    candidates.push_back(*home / ".var" / "app" / "org.prismlauncher.PrismLauncher" / "data" / "PrismLauncher");
  }
  std::vector<fs::path> found;
  for (fs::path& candidate : candidates) {
    if (is_dir(candidate)) found.push_back(std::move(candidate));
  }
  return found;
}

}  // namespace

fs::path OtherLauncherPlaces::pcl2_versions_dir() const { return pcl2_root / ".minecraft" / "versions"; }

fs::path OtherLauncherPlaces::pcl2_settings_file() const { return pcl2_root / ".minecraft" / "PCL.ini"; }

OtherLauncherPlaces other_launcher_places(std::string_view pcl2_root_dir, std::string_view prism_root_dir,
                                          const fs::path& launcher_root) {
  OtherLauncherPlaces places;
  const std::string_view pcl2 = vornic::core::trim_unicode(pcl2_root_dir);
  places.pcl2_root = pcl2.empty() ? launcher_root : fs::path(std::string(pcl2));
  const std::string_view prism = vornic::core::trim_unicode(prism_root_dir);
  if (!prism.empty()) {
    places.prism_roots.emplace_back(std::string(prism));
  } else {
    places.prism_roots = usual_prism_roots();
  }
  return places;
}

std::optional<PrismInstancePlace> find_prism_instance(const OtherLauncherPlaces& places, const fs::path& folder_name) {
  if (places.prism_roots.empty()) return std::nullopt;
  for (const fs::path& root : places.prism_roots) {
    fs::path folder = root / "instances" / folder_name;
    if (is_dir(folder)) return PrismInstancePlace{root, std::move(folder)};
  }
  const fs::path& first = places.prism_roots.front();
  return PrismInstancePlace{first, first / "instances" / folder_name};
}

fs::path prism_game_dir(const fs::path& instance_folder) {
  fs::path dotted = instance_folder / ".minecraft";
  std::error_code ec;
  if (dotted.native().find('\0') == std::string::npos && fs::exists(dotted, ec)) return dotted;
  return instance_folder / "minecraft";
}

}  // namespace quenvar
