#include "src/app/composition.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "src/accounts/register_commands.h"
#include "src/config/launcher_root.h"
#include "src/config/other_launchers.h"
#include "src/config/register_commands.h"
#include "src/updates/remote_json.h"
#include "src/updates/register_commands.h"
#include "src/updates/update_download.h"
#include "src/dlc/register_commands.h"
#include "src/java/register_commands.h"
#include "src/launch/register_commands.h"
#include "src/modpacks/register_commands.h"
#include "src/shell/file_dialog.h"
#include "src/shell/register_commands.h"
#include "src/shell/web_page.h"
#include "vornic-core/url_policy.h"
#include "vornic-packs/curseforge_api.h"
#include "vornic-launch/launch/launch_library_roots.h"
#include "vornic-packs/dlc/dlc_list.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar {
namespace {

namespace core = vornic::core;
namespace platform = vornic::platform;

// Launch downloads go only where the launch URL policy admits them.
core::HttpClientSettings download_settings() {
  return core::launcher_download_client_settings(core::check_launch_download_url);
}

// Re-downloads of failed pack files say so in their user agent.
core::HttpClientSettings pack_repair_settings() {
  core::HttpClientSettings s = vornic::packs::modrinth_download_client_settings();
  s.user_agent = "Quenvar/0.1.0 (repair downloader)";
  return s;
}

// One write per read of the game's output, as it came.
void echo_on_standard_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::filesystem::path> present(const platform::Result<std::filesystem::path>& path) {
  return path ? std::optional(*path) : std::nullopt;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Asked once, here: everything else gets the root from the store.
std::optional<std::filesystem::path> launcher_root() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return running_launcher_root(present(platform::executable_path()), present(platform::data_home()),
                               ec ? std::nullopt : std::optional(cwd));
}

// The library folders of the other launchers where the configuration the launch loaded says they
// lie: PCL2's, then each of Prism's.
LibraryRoots launch_library_roots() {
  return LibraryRoots([](const AppConfig& loaded) {
    const OtherLauncherPlaces places = other_launcher_places(loaded);
    return vornic::launch::launch_library_roots(places.pcl2_root, places.prism_roots);
  });
}

constexpr std::array<CommandRegistrar, 8> kRegistrars = {
    &shell::register_commands,
    &config::register_commands,
    &java::register_commands,
    &accounts::register_commands,
    &updates::register_commands,
    &launch::register_commands,
    &modpacks::register_commands,
    &dlc::register_commands,
};

}  // namespace

LauncherServices::LauncherServices(core::ServiceEndpoints endpoints)
    : http_(core::shared_http_client_settings()),
      downloads_(download_settings()),
      dlc_api_(vornic::packs::dlc_list_client_settings()),
      pack_archives_(vornic::packs::pack_archive_client_settings()),
      modrinth_files_(vornic::packs::modrinth_download_client_settings()),
      curseforge_files_(vornic::packs::curseforge_download_client_settings()),
      curseforge_api_(vornic::packs::curseforge_api_client_settings(endpoints.curseforge_api)),
      pack_repair_(pack_repair_settings()),
      launcher_update_(updates::update_client_settings()),
      remote_json_(updates::remote_json_client_settings()),
      config_(launcher_root(), platform::stderr_log_sink()),
      services_{std::move(endpoints),
                http_,
                downloads_,
                processes_,
                clock_,
                java_paths_,
                launch_library_roots(),
                platform::stdout_log_sink(),
                platform::stderr_log_sink(),
                open_folder,
                open_web_page,
                platform::spawn_detached,
                instance_locks_,
                shell::choose_file_native,
                dlc_api_,
                pack_archives_,
                config_,
                modrinth_files_,
                curseforge_files_,
                curseforge_api_,
                pack_repair_,
                launcher_update_,
                remote_json_,
                platform::GameProcess::start,
                static_cast<int>(::getpid()),
                echo_on_standard_output,
                read_environment_switches()} {}

EnvironmentSwitches read_environment_switches() {
  EnvironmentSwitches switches;
  switches.stream_game_logs = variable("LAUNCHER_STREAM_GAME_LOGS").has_value();
  switches.dlc_api_base = variable("QUENVAR_API_BASE_URL");
  switches.curseforge_api_key = variable("CURSEFORGE_API_KEY");
  switches.microsoft_client_id = variable("MICROSOFT_AUTH_CLIENT_ID");
  if (auto image = variable("APPIMAGE"); image && image->starts_with('/')) switches.appimage = *image;
  switches.write_launch_preview = variable("LAUNCHER_WRITE_PREVIEW").has_value();
  switches.force_install_check = variable("LAUNCHER_FORCE_INSTALL_CHECK").has_value();
  switches.java_home = variable("JAVA_HOME");
  switches.path = variable("PATH");
  if (auto home = platform::home_dir()) switches.home = *home;
  return switches;
}

namespace {

// Every subsystem's register_commands, in the order they fill the table.
std::span<const CommandRegistrar> launcher_registrars() { return kRegistrars; }

}  // namespace

tl::expected<CommandTable, std::string> build_command_table(const Services& services,
                                                            std::span<const CommandRegistrar> registrars) {
  CommandTable table;
  for (CommandRegistrar registrar : registrars) {
    if (auto registered = registrar(table, services); !registered) return tl::unexpected(registered.error());
  }
  return table;
}

tl::expected<CommandTable, std::string> launcher_command_table(const Services& services) {
  return build_command_table(services, launcher_registrars());
}

}  // namespace quenvar
