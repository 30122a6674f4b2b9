#pragma once
// The launcher's own places of the DLCs in an instance: ".quenvar", the DLC root and each DLC's
// folder with its state, package and journal, the layer record's folder with its kept copies,
// and the set-aside folder. They are made, read, written and removed only as real folders and
// regular files: a symbolic link at one of them (which could send a change's reads, writes and
// deletions outside the instance), or a file where a folder belongs, stops a DLC change before
// anything changes, with a text that names the place (by its first kibibyte).

#include <filesystem>
#include <string>
#include <string_view>

#include "vornic-packs/error.h"

namespace vornic::packs {

// Checks every such place that stands (a missing one is fine): the DLC `dlc_id`'s folder (none:
// empty) and those of every DLC folder there, since a change may read another DLC's package or
// take up its journal. "DLC 数据位置是符号链接，已拒绝操作: {path}", "DLC 数据位置应为文件夹，已拒绝操作: {path}",
// "检查 DLC 数据位置失败 {path}: {e}".
Result<void> check_dlc_own_places(const std::filesystem::path& instance_dir, std::string_view dlc_id);

// The refusal of a symbolic link at `place`, one of the launcher's own places.
Error dlc_linked_place_error(const std::filesystem::path& place);

}  // namespace vornic::packs
