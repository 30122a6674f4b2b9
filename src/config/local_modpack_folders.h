#pragma once
// The launcher's own group folders in ".modpacks": one folder per group, one folder per
// instance inside it.

#include <filesystem>
#include <string_view>
#include <vector>

#include "src/config/instance_records.h"

namespace quenvar {

// The fixed group folder of link installs in the store. It only ever holds instance folders, so
// the folder scan never takes it for an instance itself, even when no instance in it is complete.
inline constexpr std::string_view kLinkGroupFolder = "_manual";

// Whether `entry`, a folder of the store, is a group folder whatever it holds: the link group's
// folder, or one holding ".quenvar-modpack.json", which an install writes before its instance
// holds anything (a failed or killed first install leaves the file and no instance). The folder
// scan never takes such a folder for an instance, and a delete never removes it as one.
bool is_marked_group_folder(const std::filesystem::path& entry);

struct LocalModpackFolder {
  Modpack modpack;
  std::filesystem::path folder;
};

// The group folders of the store (skipping "logs", blank names and the folder of deleted
// instances on their way out), each with its group: from
// its ".quenvar-modpack.json", else from the configured groups or instances (then the file is
// written for the next listing), else "local:" and the folder name. Folders without metadata,
// game content or instance sub-folders are left out. Sorted by name ignoring ASCII case.
std::vector<LocalModpackFolder> list_local_modpack_folders(const std::filesystem::path& modpacks_dir,
                                                           const std::vector<Modpack>& groups,
                                                           const std::vector<Instance>& instances);

// Sub-folders that are non-empty directories holding game content, sorted by name.
std::vector<std::filesystem::path> list_instance_subdirs(const std::filesystem::path& folder);

// modpacks_dir / sanitized group folder name / sanitized instance name
std::filesystem::path local_instance_dir(const std::filesystem::path& modpacks_dir,
                                         std::string_view group_folder_name,
                                         std::string_view instance_name);

// The folder name of a configured group in the store: its sanitized name, or id when the name
// is blank.
std::string group_folder_name(const Modpack& group);

}  // namespace quenvar
