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
  vornic::core::HttpClientSettings remote_json_client;
  // Everything of the update download but the page events and the exit request, which come
  // from the application handle of each call.
  UpdateServices download;
};

// The real ones: the executable's and working directory's "data" folders, the clients of the
// two requests, `appimage` (the switch $APPIMAGE) or the running executable, the private
// staging folder, a detached posix_spawn and this process's id.
UpdateCommandServices real_update_command_services(std::optional<std::filesystem::path> appimage);

Registration register_update_commands(CommandTable& table, const UpdateCommandServices& services);

// The real update services, with the detached start of the updater taken from `services`.
Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::updates
