#pragma once
// Where content of the player's that no longer has a place goes, and the log lines that name it:
// beside its file ("<file>.before-dlc-<id>"), or, when the file's place cannot be written (a
// symbolic link on the way) or the content's owner cannot be told, into the DLC's set-aside
// folder ".quenvar/dlc-set-aside/<id>/", never in place as someone else's. A name longer than
// its folder allows is cut short with a digest of the whole name, and a path the set-aside folder
// cannot take whole goes directly into it; the log line names the path.

#include <filesystem>
#include <string>
#include <string_view>

namespace vornic::packs {

// A content set aside beside its file: the player's content that a leaving DLC would otherwise
// lose under the player's newer one.
struct SetAsideOriginal {
  std::string path;                  // the file, relative to the instance directory
  std::filesystem::path moved_to;    // "<file>.before-dlc-<id>" (".1", ".2", ... when taken)
};

// "<file>.before-dlc-<id>", or that name with ".1", ".2", ... when something is there already.
// A name that would not fit its folder is cut short, ending in "~" and a digest of the whole.
std::filesystem::path dlc_set_aside_path(const std::filesystem::path& target, std::string_view dlc_id);

// The log line for a content set aside beside its file.
std::string dlc_set_aside_line(const SetAsideOriginal& kept, std::string_view dlc_id);

// The folder of every DLC's set-aside folder.
std::filesystem::path dlc_set_aside_root(const std::filesystem::path& instance_dir);

// The folder of the DLC `dlc_id` (checked) that takes what it cannot put back.
std::filesystem::path dlc_set_aside_dir(const std::filesystem::path& instance_dir, std::string_view dlc_id);

// A free place for the instance-relative `path` in that folder (".1", ".2", ... when taken):
// under the whole path, or, where that cannot be made (a path longer than the system takes, a
// file where a folder is needed), directly in the folder under the last name, cut where needed,
// and "~" with a digest of the whole path.
std::filesystem::path dlc_stow_path(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                    const std::string& path);

// Why a content goes to the set-aside folder: a symbolic link on the way, or a place that
// refused it for good (`error`, the system's text).
std::string dlc_stow_reason_link();
std::string dlc_stow_reason_refused(const std::string& error);

// The log line for a content kept in the set-aside folder at `moved_to` because `why`.
std::string dlc_stow_line(const std::string& path, const std::filesystem::path& moved_to, std::string_view why);

}  // namespace vornic::packs
