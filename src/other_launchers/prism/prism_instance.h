#pragma once
// Reading a Prism Launcher instance folder: its display name ("instance.cfg") and the game and
// loader versions of its component list ("mmc-pack.json").

#include <filesystem>
#include <optional>
#include <string>

namespace quenvar {

// The first "name=" line with a non-empty value; none when the file is unreadable or has none.
std::optional<std::string> read_prism_display_name(const std::filesystem::path& instance_cfg);

struct PrismComponents {
  std::optional<std::string> game_version;  // of "net.minecraft"
  std::optional<std::string> loader;        // "Forge 47.2.32", "Fabric 0.15.7", ...
};

// Later components replace what earlier ones set; an unreadable file sets nothing.
PrismComponents read_prism_components(const std::filesystem::path& mmc_pack);

struct PrismVersionTexts {
  std::string version;
  std::string game_version;
};

// "1.20.1 (Fabric 0.15.7)" and "1.20.1"; "未知" for an unknown game version, and the display
// name as version when neither game nor loader is known.
PrismVersionTexts prism_version_texts(const PrismComponents& components, const std::string& display_name);

}  // namespace quenvar
