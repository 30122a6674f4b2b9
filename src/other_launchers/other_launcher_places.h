#pragma once
// Where the other launchers whose instances and libraries the launcher uses lie: PCL2's folder
// and Prism Launcher's data folders. The one rule for the instance list, the instance folders,
// the launch of a Prism instance and the library folders a launch may take files from; the
// configuration hands in its settings.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quenvar {

struct OtherLauncherPlaces {
  // The `pcl2_root_dir` setting, else the launcher's own root.
  std::filesystem::path pcl2_root;
  // The `prism_root_dir` setting alone (not checked); without it, those of Prism's data folder
  // ("$XDG_DATA_HOME/PrismLauncher") and its Flatpak data folder
  // ("~/.var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher") that are folders, in this
  // order.
  std::vector<std::filesystem::path> prism_roots;

  std::filesystem::path pcl2_versions_dir() const;   // PCL2 root / ".minecraft" / "versions"
  std::filesystem::path pcl2_settings_file() const;  // PCL2 root / ".minecraft" / "PCL.ini"
};

// The places for the two settings as stored (trimmed of Unicode white space here; a blank one is
// unset) and the launcher's root. The per-user folders are asked on each call, so a changed home
// is seen.
OtherLauncherPlaces other_launcher_places(std::string_view pcl2_root_dir, std::string_view prism_root_dir,
                                          const std::filesystem::path& launcher_root);

// A Prism instance folder and the Prism root it lies in.
struct PrismInstancePlace {
  std::filesystem::path root;
  std::filesystem::path folder;  // <root>/instances/<folder name>
};

// The instance folder named `folder_name` in the first Prism root whose "instances" holds it,
// else where the first root would hold it; none without a Prism root.
std::optional<PrismInstancePlace> find_prism_instance(const OtherLauncherPlaces& places,
                                                      const std::filesystem::path& folder_name);

// The game folder inside a Prism instance folder: ".minecraft" when it exists (what current
// Prism versions create), else "minecraft".
std::filesystem::path prism_game_dir(const std::filesystem::path& instance_folder);

}  // namespace quenvar
