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

// The executable's and working directory's "data" folders, $APPIMAGE (from the environment switches)
// or the running executable and the private staging folder, with the two clients, the detached start of
// the updater, the clock and the process id of `services`.
UpdateCommandServices update_command_services(const Services& services);

Registration register_update_commands(CommandTable& table, const UpdateCommandServices& services);

// register_update_commands over update_command_services(services).
Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::updates
