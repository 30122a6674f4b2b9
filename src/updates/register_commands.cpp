#include "src/updates/register_commands.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/paths.h"
#include "src/config/data_document.h"
#include "src/updates/release_and_news_documents.h"
#include "src/updates/remote_json.h"
#include "src/updates/swap_leftovers.h"
#include "src/updates/update_download.h"
#include "vornic-core/http_client.h"

namespace quenvar {
namespace updates {
namespace fs = std::filesystem;

namespace {

struct UpdateCommandServices {
  DataDocumentPlaces places;
  const vornic::core::HttpClient& remote_json;  // made from remote_json_client_settings()
  // Everything of the update download but the page events and the exit request, which come
  // from the application handle of each call.
  UpdateServices download;
};

}  // namespace

using vornic::core::json::Presence;

// The page's keys of "download_launcher_update".
template <class F, vornic::core::json::FieldsOf<UpdateRequest> R>
void fields(F& f, R& r) {
  f("url", r.url, Presence::Required);
  f("version", r.version, Presence::Required);
  f("fileName", r.file_name, Presence::Optional);
  f("sha256", r.sha256, Presence::Optional);
  f("fileSize", r.file_size, Presence::Optional);
}

namespace {

// The executable's and working directory's "data" folders, $APPIMAGE (from the environment switches)
// or the running executable and the private staging folder, with the two clients, the detached start of
// the updater, the clock and the process id of `services`.
UpdateCommandServices update_command_services(const Services& services) {
  UpdateServices download;
  download.client = &services.launcher_update;
  download.launcher_executable = [appimage = services.environment.appimage] { return launcher_file(appimage); };
  download.staging_dir = update_staging_dir;
  download.folder_problem = launcher_folder_problem;
  download.spawn_detached = services.spawn_detached;
  download.now_millis = [&clock = services.clock] { return clock.unix_time_millis(); };
  download.own_pid = services.process_id;
  return UpdateCommandServices{process_data_document_places(), services.remote_json, std::move(download)};
}

Registration register_update_commands(CommandTable& table, const UpdateCommandServices& services) {
  std::vector<CommandRow> rows;
  rows.push_back({"fetch_announcements", without_args([places = services.places](const AppHandle&) {
                    return fetch_announcements(places);
                  })});
  rows.push_back({"fetch_remote_json", with_args<std::string>({"url"}, [&client = services.remote_json](
                                                                            const AppHandle&, std::string url) {
                    return fetch_remote_json(client, url);
                  })});
  rows.push_back({"fetch_version_info", without_args([places = services.places](const AppHandle&) -> CommandResult {
                    return load_versions_document(places);
                  })});
  rows.push_back({"check_launcher_update", without_args([places = services.places](const AppHandle&) -> CommandResult {
                    return launcher_update_info(load_versions_document(places));
                  })});
  rows.push_back({"download_launcher_update",
                  with_record<UpdateRequest>([base = services.download](const AppHandle& app, UpdateRequest request) {
                    UpdateServices call = base;
                    call.emit = [app](std::string_view name, const nlohmann::ordered_json& payload) {
                      (void)emit_json_event(app, name, payload);
                    };
                    call.request_exit = [app](int code) { request_exit(app, code); };
                    return download_launcher_update(call, std::move(request));
                  })});
  return register_rows(table, std::move(rows));
}

}  // namespace

Registration register_commands(CommandTable& table, const Services& services) {
  return register_update_commands(table, update_command_services(services));
}

}  // namespace updates
}  // namespace quenvar
