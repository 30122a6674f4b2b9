#pragma once
// Finding the version document to launch inside a game root: the documents directly in a folder
// are ranked (one with its JAR beside it first, then installer-written over launcher-generated,
// then a BootstrapLauncher main class), and the "versions" folder is searched before the root.

#include <filesystem>
#include <optional>

#include "vornic-launch/launch/json_documents.h"

namespace vornic::launch {

// The best version document directly in `dir`; nothing when the folder cannot be listed, holds
// none, or one of its ".json" files cannot be read or parsed (that hides the whole folder).
// Documents whose "mainClass" is not a text are passed over. Equal ranks go to the smaller path.
// Each ".json" file is read through `documents`, once however often a launch asks.
std::optional<std::filesystem::path> probe_version_dir(const std::filesystem::path& dir, JsonDocuments& documents);
std::optional<std::filesystem::path> probe_version_dir(const std::filesystem::path& dir);

// Among the sub-folders of `game_root`/versions, the document probe_version_dir finds with the
// smallest path; nothing when there is none or the folder cannot be listed.
std::optional<std::filesystem::path> find_version_json_candidates(const std::filesystem::path& game_root,
                                                                  JsonDocuments& documents);
std::optional<std::filesystem::path> find_version_json_candidates(const std::filesystem::path& game_root);

// Whether either search above finds a document for `game_root`.
bool has_launchable_version_json(const std::filesystem::path& game_root, JsonDocuments& documents);
bool has_launchable_version_json(const std::filesystem::path& game_root);

}  // namespace vornic::launch
