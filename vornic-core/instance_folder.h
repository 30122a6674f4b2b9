#pragma once
// The places the launcher names in an instance folder (the game folder a launch runs in), and the
// folder's three rules: what is the launcher's own, what is the player's and kept, and what an
// install manifest collects. Pack content, DLCs, updates, repairs and the launch all live by them,
// so they are written once, here. Each file the launcher keeps under its ".quenvar" names is named
// by the header that writes it (the update journal, the download failure record, the DLC folders).

#include <string_view>

namespace vornic::core {

// A name at the instance's root that starts so is the launcher's own state.
inline constexpr std::string_view kLauncherStatePrefix = ".quenvar";
// The folder an update extracts the new pack into before merging it; the launcher's own.
inline constexpr std::string_view kUpdateStagingName = ".update-staging";
// The folder of the launch's own files about each version of the game (install marker, the mark
// of an install in progress, kept metadata); kept like the player's.
inline constexpr std::string_view kLaunchCacheFolderName = ".launcher-cache";
// The install manifest (vornic-packs/install_manifest.h); kept like the player's.
inline constexpr std::string_view kInstallManifestName = ".quenvar-install-manifest.json";

// What is the launcher's: a pack-relative path whose first component starts with ".quenvar" or is
// ".update-staging". No pack or DLC file has such a path: an install never writes one, and an
// update never lists one. The launcher keeps its own files there, among them the copies that lie
// beneath an enabled DLC's files, which an update or a repair writes and an update removes
// through the DLCs' layer record, never as pack paths.
bool is_launcher_state_path(std::string_view relative);

// What is the player's and kept: saves, screenshots, logs and the other player folders, and the
// root's settings files, in any case and with either separator. No install or update lists, copies
// or removes them.
bool is_preserved_user_path(std::string_view relative);

// What an install manifest collects: a path neither preserved nor the launcher's by the wider rule
// of the collection (a hidden path naming "quenvar" anywhere, or the staging folder). Wider than
// is_launcher_state_path, which guards where pack content may write: a collection that took a
// launcher file for the pack's would later delete it. A folder it refuses is not walked.
bool manifest_collects(std::string_view relative);

}  // namespace vornic::core
