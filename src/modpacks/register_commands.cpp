#include "src/modpacks/register_commands.h"

#include <cstdlib>
#include <memory>

#include "src/bridge/run_blocking.h"
#include "src/config/app_config.h"
#include "src/config/config_store.h"
#include "src/config/instance_commands.h"
#include "src/config/instance_dirs.h"
#include "src/modpacks/link_import.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/repair.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar::modpacks {
namespace {

namespace core = vornic::core;
namespace packs = vornic::packs;

// Sends "modpack-download-progress" to the page.
class PageProgress final : public packs::ProgressSink {
 public:
  explicit PageProgress(AppHandle app) : app_(std::move(app)) {}
  tl::expected<void, std::string> emit(const packs::DownloadProgressPayload& payload) override {
    return emit_json_event(app_, "modpack-download-progress", packs::to_json(payload));
  }

 private:
  AppHandle app_;
};

core::HttpClientSettings repair_client_settings() {
  core::HttpClientSettings s = packs::modrinth_download_client_settings();
  s.user_agent = "Quenvar/0.1.0 (repair downloader)";
  return s;
}

// CURSEFORGE_API_KEY, then the setting, then the ".env" files.
packs::Result<std::string> curseforge_key(ConfigStore& store, const std::optional<std::string>& environment) {
  packs::CurseForgeKeySources sources;
  sources.environment = environment;
  if (auto config = store.load()) sources.configured = config->launcher.curseforge_api_key;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  auto root = store.root();
  sources.env_files = packs::default_env_files(cwd, root ? *root : cwd);
  return packs::resolve_curseforge_api_key(sources);
}

// The clients of the modpack commands live as long as the rows that use them.
struct ModpackContext {
  explicit ModpackContext(const Services& services)
      : archives(packs::pack_archive_client_settings()),
        modrinth(packs::modrinth_download_client_settings()),
        curseforge_files(packs::curseforge_download_client_settings()),
        curseforge_api(packs::curseforge_api_client_settings(services.endpoints.curseforge_api)),
        repair(repair_client_settings()),
        install{[&store = services.config]() { return ensure_modpacks_dir(store.paths()); },
                archives,
                modrinth,
                curseforge_files,
                curseforge_api,
                services.endpoints.curseforge_api,
                services.endpoints.curseforge_cdn,
                [&store = services.config, &environment = services.environment.curseforge_api_key] {
                  return curseforge_key(store, environment);
                },
                services.instance_locks,
                services.log},
        repairs{InstanceRecords{[&store = services.config](std::uint32_t id) { return resolve_instance_dir(store, id); },
                                [&store = services.config](std::uint32_t id) { return instance_name_by_id(store, id); },
                                [&store = services.config](const std::string& name, std::uint64_t count,
                                                           std::optional<std::string> path) {
                                  return set_instance_partial_failure(store, name, count, std::move(path));
                                }},
                repair,
                services.instance_locks,
                services.log},
        choose_file(services.choose_file) {}

  core::HttpClient archives;
  core::HttpClient modrinth;
  core::HttpClient curseforge_files;
  core::HttpClient curseforge_api;
  core::HttpClient repair;
  ModpackServices install;
  RepairServices repairs;
  FileChooser choose_file;
};

CommandResult as_result(const tl::expected<packs::DownloadModpackResult, std::string>& r, std::string_view prefix) {
  if (!r) return tl::unexpected(r.error());
  try {
    return packs::to_json(*r);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(prefix) + e.what());
  }
}

CommandResult as_marker(const tl::expected<packs::DownloadFailureMarker, std::string>& r, std::string_view prefix) {
  if (!r) return tl::unexpected(r.error());
  try {
    return packs::to_json(*r);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(prefix) + e.what());
  }
}

CommandResult choose(const FileChooser& chooser, FileDialogRequest request) {
  if (!chooser) return tl::unexpected(std::string("打开文件选择器失败: no file dialog in this build"));
  auto picked = run_blocking([&] { return chooser(request); });
  if (!picked) return tl::unexpected("打开文件选择器失败: " + picked.error());
  if (!*picked) return tl::unexpected("打开文件选择器失败: " + picked->error());
  if (!**picked) return nullptr;
  return ***picked;
}

}  // namespace

Registration register_commands(CommandTable& table, const Services& services) {
  auto ctx = std::make_shared<ModpackContext>(services);
  using OptText = std::optional<std::string>;
  using OptId = std::optional<std::uint32_t>;
  using OptFlag = std::optional<bool>;
  return register_rows(
      table,
      {
          {"download_modpack",
           with_args<std::string, OptText, std::string, std::string, std::string, OptText, OptText, std::string,
                     std::string, OptText, OptText, OptId, OptId, OptText, OptFlag, OptText>(
               {"modpackId", "modpackName", "versionId", "versionLabel", "instanceName", "coreDownloadUrl",
                "coreArchiveType", "downloadUrl", "archiveType", "sha256", "gameVersion", "curseforgeModId",
                "curseforgeFileId", "curseforgeProjectSlug", "updateExisting", "updateStrategy"},
               [ctx](const AppHandle& app, std::string modpack_id, OptText modpack_name, std::string version_id,
                     std::string version_label, std::string instance_name, OptText core_url, OptText core_type,
                     std::string url, std::string type, OptText sha256, OptText game_version, OptId mod_id,
                     OptId file_id, OptText slug, OptFlag update, OptText strategy) -> CommandResult {
                 DownloadModpackArgs args{std::move(modpack_id), std::move(modpack_name), std::move(version_id),
                                          std::move(version_label), std::move(instance_name), std::move(core_url),
                                          std::move(core_type), std::move(url), std::move(type), std::move(sha256),
                                          std::move(game_version), mod_id, file_id, std::move(slug),
                                          update.value_or(false), std::move(strategy)};
                 PageProgress events(app);
                 return as_result(run_modpack_install(args, ctx->install, events), "序列化下载结果失败: ");
               })},
          {"download_url", with_args<std::string, std::string>(
                               {"url", "instanceName"},
                               [ctx](const AppHandle& app, std::string url, std::string instance_name) -> CommandResult {
                                 PageProgress events(app);
                                 return as_result(run_download_url(url, instance_name, ctx->install, events),
                                                  "序列化下载结果失败: ");
                               })},
          {"import_zip",
           with_args<std::string, std::string, std::string, OptText, OptText, OptText, OptText, OptText, OptFlag,
                     OptText>({"zipPath", "instanceName", "modpackId", "modpackName", "versionId", "versionLabel",
                               "gameVersion", "sourceUrl", "updateExisting", "updateStrategy"},
                              [ctx](const AppHandle& app, std::string zip, std::string instance_name,
                                    std::string modpack_id, OptText modpack_name, OptText version_id,
                                    OptText version_label, OptText game_version, OptText source_url, OptFlag update,
                                    OptText strategy) -> CommandResult {
                                ImportZipArgs args{std::move(zip),          std::move(instance_name),
                                                   std::move(modpack_id),   std::move(modpack_name),
                                                   std::move(version_id),   std::move(version_label),
                                                   std::move(game_version), std::move(source_url),
                                                   update.value_or(false),  std::move(strategy)};
                                PageProgress events(app);
                                return as_result(run_import_zip(args, ctx->install, events), "序列化导入结果失败: ");
                              })},
          {"choose_zip_file", without_args([ctx](const AppHandle&) {
             return choose(ctx->choose_file, FileDialogRequest{"ZIP 整合包", {"zip"}});
           })},
          {"choose_repair_file",
           without_args([ctx](const AppHandle&) { return choose(ctx->choose_file, FileDialogRequest{}); })},
          {"get_instance_download_failures_command",
           with_args<std::uint32_t>({"instanceId"}, [ctx](const AppHandle&, std::uint32_t id) -> CommandResult {
             auto record = get_instance_download_failures(id, ctx->repairs);
             if (!record) return tl::unexpected(record.error());
             if (!*record) return nullptr;
             return as_marker(**record, "序列化失败文件记录失败: ");
           })},
          {"redownload_instance_failure_command",
           with_args<std::uint32_t, std::string>(
               {"instanceId", "failurePath"},
               [ctx](const AppHandle& app, std::uint32_t id, std::string path) -> CommandResult {
                 PageProgress events(app);
                 return as_marker(redownload_instance_failure(id, path, ctx->repairs, events),
                                  "序列化重新下载结果失败: ");
               })},
          {"repair_instance_failure_with_file_command",
           with_args<std::uint32_t, std::string, std::string>(
               {"instanceId", "failurePath", "sourceFile"},
               [ctx](const AppHandle&, std::uint32_t id, std::string path, std::string source) -> CommandResult {
                 return as_marker(repair_instance_failure_with_file(id, path, source, ctx->repairs),
                                  "序列化补齐结果失败: ");
               })},
      });
}

}  // namespace quenvar::modpacks
