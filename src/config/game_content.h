#pragma once
// Judging directories by what they hold: whether a folder is an instance (game content) and
// whether an instance folder looks completely downloaded. Unreadable paths count as absent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar {

// A directory with at least one entry.
bool dir_is_non_empty(const std::filesystem::path& path);

// A regular file "manifest.json" or "modrinth.index.json", or a directory "libraries",
// "versions", "mods", "overrides" or "config" (links followed).
bool dir_has_game_content(const std::filesystem::path& path);

// A file with the extension "jar" (any case) in the directory or below it. Directory links are
// followed, each real directory visited once, so a link cycle ends.
bool dir_contains_jar(const std::filesystem::path& path);

// None when the folder looks complete (it holds a launch document, or JARs under "libraries"
// and elsewhere), else the warning shown as the instance's last error.
std::optional<std::string> check_instance_files(const std::filesystem::path& dir);

// One of the warnings check_instance_files gives.
bool is_instance_files_warning(std::string_view text);

}  // namespace quenvar
