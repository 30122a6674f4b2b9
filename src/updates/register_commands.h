#pragma once
// The rows of fetch_version_info, fetch_announcements, check_launcher_update,
// fetch_remote_json and download_launcher_update, over the services they are given.

#include <filesystem>
#include <optional>

#include "src/config/data_document.h"
#include "src/bridge/command_rows.h"
#include "src/updates/update_download.h"
#include "vornic-core/http_client.h"

namespace quenvar::updates {

struct UpdateCommandServices {
  DataDocumentPlaces places;
  const vornic::core::HttpClient& remote_json;  // made from remote_json_client_settings()
  // Everything of the update download but the page events and the exit request, which come
  // from the application handle of each call.
  UpdateServices download;
};

// register_update_commands over update_command_services(services).
Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::updates
