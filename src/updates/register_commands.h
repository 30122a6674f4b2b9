#pragma once
// The rows of fetch_version_info, fetch_announcements, check_launcher_update,
// fetch_remote_json and download_launcher_update, over the services they are given.

#include "src/bridge/command_rows.h"

namespace quenvar::updates {

// The rows over the services' data documents, the remote JSON client and the update download
// (the data folders, $APPIMAGE or the running executable, the staging folder, the clients, the
// updater's detached start, the clock and the process id).
Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::updates
