#include "src/updates/update_commands.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process_launcher.h"
#include "src/updates/remote_json.h"
#include "src/updates/version_documents.h"

namespace quenvar {
namespace updates {
namespace fs = std::filesystem;

namespace {

// An AppImage runs from a mount of its own: the file to replace is the image itself.
vornic::platform::Result<fs::path> launcher_executable(const std::optional<fs::path>& appimage) {
  if (appimage) return *appimage;
  return vornic::platform::executable_path();
}

}  // namespace

UpdateCommandServices real_update_command_services(std::optional<fs::path> appimage) {
  UpdateServices download;
  download.client_settings = update_client_settings();
  download.launcher_executable = [appimage = std::move(appimage)] { return launcher_executable(appimage); };
  download.staging_dir = update_staging_dir;
  download.folder_problem = launcher_folder_problem;
  download.spawn_detached = vornic::platform::spawn_detached;
  download.now_millis = [] {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
  download.own_pid = static_cast<int>(::getpid());
  return UpdateCommandServices{process_data_document_places(), remote_json_client_settings(), std::move(download)};
}

Registration register_update_commands(CommandTable& table, const UpdateCommandServices& services) {
  std::vector<CommandRow> rows;
  rows.push_back({"fetch_announcements", without_args([places = services.places](const AppHandle&) {
                    return fetch_announcements(places);
                  })});
  rows.push_back({"fetch_remote_json", with_args<std::string>({"url"}, [settings = services.remote_json_client](
                                                                            const AppHandle&, std::string url) {
                    return fetch_remote_json(settings, url);
                  })});
  rows.push_back({"fetch_version_info", without_args([places = services.places](const AppHandle&) -> CommandResult {
                    return load_versions_document(places);
                  })});
  rows.push_back({"check_launcher_update", without_args([places = services.places](const AppHandle&) -> CommandResult {
                    return launcher_update_info(load_versions_document(places));
                  })});
  rows.push_back({"download_launcher_update",
            with_args<std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                      std::optional<std::uint64_t>>(
                {"url", "version", "fileName", "sha256", "fileSize"},
                [base = services.download](const AppHandle& app, std::string url, std::string version,
                                           std::optional<std::string> file_name, std::optional<std::string> sha256,
                                           std::optional<std::uint64_t> file_size) {
                  UpdateServices call = base;
                  call.emit = [app](std::string_view name, const nlohmann::ordered_json& payload) {
                    (void)emit_json_event(app, name, payload);
                  };
                  call.request_exit = [app](int code) { request_exit(app, code); };
                  return download_launcher_update(
                      call, UpdateRequest{std::move(url), std::move(version), std::move(file_name), std::move(sha256),
                                          file_size});
                })});
  return register_rows(table, std::move(rows));
}

Registration register_commands(CommandTable& table, const Services& services) {
  UpdateCommandServices update = real_update_command_services(services.environment.appimage);
  update.download.spawn_detached = services.spawn_detached;
  return register_update_commands(table, update);
}

}  // namespace updates
}  // namespace quenvar
