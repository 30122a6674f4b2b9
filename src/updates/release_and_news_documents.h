#pragma once
// The launcher's two local documents: "versions.json" (its own latest version and download
// data, per-modpack versions) and "announcements.json" (news for the page). No network.

#include <nlohmann/json.hpp>

#include "src/bridge/command_result.h"
#include "src/config/data_document.h"

namespace quenvar::updates {

// {"launcher": {version, latest_version: "0.0.8", download_url: "", changelog}, "modpacks": {}}
nlohmann::ordered_json builtin_versions_document();

// The versions document; never fails: a document that is missing, unreadable or not JSON
// gives the built-in one. A document found in the first place is not looked for again in the
// second when it cannot be read.
nlohmann::ordered_json load_versions_document(const DataDocumentPlaces& places);

// The announcements document as it is (any JSON); {"announcements": []} when it exists in
// neither place. Errors: "获取可执行文件路径失败: {e}", "获取当前目录失败: {e}",
// "读取文件失败: {e}", "解析JSON失败: {e}".
CommandResult fetch_announcements(const DataDocumentPlaces& places);

// LauncherUpdateInfo of a versions document: current_version, latest_version, has_update,
// download_url, changelog, sha256, file_size, date (the last five copied as they are, null
// when missing).
nlohmann::ordered_json launcher_update_info(const nlohmann::ordered_json& versions_document);

}  // namespace quenvar::updates
