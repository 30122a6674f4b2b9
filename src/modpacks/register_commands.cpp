/*
 * Registers the modpack page's commands over one ModpackContext shared by every row. The context
 * wires the install services and repair records to the config store through lambdas, so the
 * store's current state is read on each call. Record commands decode their arguments through the
 * fields tables here, and the others through named positional lists. Each run gets its own
 * PageProgress, and as_json turns every result into the answer.
 */
#include "src/modpacks/register_commands.h"

#include <cstdlib>
#include <memory>

#include "src/bridge/page_progress.h"
#include "src/bridge/run_blocking.h"
#include "src/config/app_config.h"
#include "src/config/config_store.h"
#include "src/config/instance_commands.h"
#include "src/config/instance_dirs.h"
#include "src/modpacks/link_install.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/repair.h"
#include "src/modpacks/zip_import.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;

// CURSEFORGE_API_KEY, then the setting, then the ".env" files.
packs::Result<std::string> curseforge_key(ConfigStore& store, const std::optional<std::string>& environment) {
  // A config that fails to load leaves the configured key unset rather than failing the lookup.
  packs::CurseForgeKeySources sources;
  sources.environment = environment;
  if (auto config = store.load()) sources.configured = config->launcher.curseforge_api_key;
  std::error_code ec;
  // On error the working directory is an empty path instead of an exception.
  auto cwd = std::filesystem::current_path(ec);
  auto root = store.root();
  // Without a store root the ".env" files are looked up from the working directory alone.
  sources.env_files = packs::default_env_files(cwd, root ? *root : cwd);
  return packs::resolve_curseforge_api_key(sources);
}

// What the modpack rows work with; the clients are the ones `Services` hands in.
struct ModpackContext {
  // Every lambda captures the config store by reference, so Services must outlive the context, and
  // the modpacks store is ensured again on each call.
  explicit ModpackContext(const Services& services)
      : install{[&store = services.config]() { return ensure_modpacks_dir(store.paths()); },
                services.pack_archives,
                services.modrinth_files,
                services.curseforge_files,
                services.curseforge_api,
                services.endpoints.curseforge_api,
                services.endpoints.curseforge_cdn,
                [&store = services.config, &environment = services.environment.curseforge_api_key] {
                  // Resolved per call, so a key set while running takes effect on the next
                  // CurseForge install.
                  return curseforge_key(store, environment);
                },
                services.instance_locks,
                services.log},
        repairs{InstanceRecords{[&store = services.config](std::uint32_t id) { return resolve_instance_dir(store, id); },
                                [&store = services.config](std::uint32_t id) { return instance_name_by_id(store, id); },
                                [&store = services.config](const std::string& name, std::uint64_t count,
                                                           std::optional<std::string> path) {
                                  // The instance's count of failed files and the failure record's
                                  // path, if any, go to the stored instance.
                                  return set_instance_partial_failure(store, name, count, std::move(path));
                                }},
                services.pack_repair,
                services.instance_locks,
                services.log},
        choose_file(services.choose_file) {}

  ModpackServices install;
  RepairServices repairs;
  FileChooser choose_file;
};

// The command's answer as JSON; a record that cannot be written fails with `prefix` before the reason.
template <class T>
CommandResult as_json(const tl::expected<T, std::string>& r, std::string_view prefix) {
  // A failed command's text passes through unchanged, with no prefix.
  if (!r) return tl::unexpected(r.error());
  try {
    // Serialization may throw, and its exception becomes an error with the prefix before its text.
    return packs::to_json(*r);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(prefix) + e.what());
  }
}

CommandResult choose(const FileChooser& chooser, FileDialogRequest request) {
  // A build with no file dialog answers with an error rather than null.
  if (!chooser) return tl::unexpected(std::string("打开文件选择器失败: no file dialog in this build"));
  // Three layers: the blocking task, the chooser's own error, and an optional path that is empty
  // when no file was chosen, which answers null.
  auto picked = run_blocking([&] { return chooser(request); });
  if (!picked) return tl::unexpected("打开文件选择器失败: " + picked.error());
  if (!*picked) return tl::unexpected("打开文件选择器失败: " + picked->error());
  if (!**picked) return nullptr;
  return ***picked;
}

}  // namespace

using vornic::core::json::Presence;

// The page's keys of the two install commands; an absent or null optional key keeps the default.
template <class F, vornic::core::json::FieldsOf<DownloadModpackArgs> A>
void fields(F& f, A& a) {
  // A Required key that is absent fails decoding; an Optional one keeps the member's default.
  f("modpackId", a.modpack_id, Presence::Required);
  f("modpackName", a.modpack_name, Presence::Optional);
  f("versionId", a.version_id, Presence::Required);
  f("versionLabel", a.version_label, Presence::Required);
  f("instanceName", a.instance_name, Presence::Required);
  f("coreDownloadUrl", a.core_download_url, Presence::Optional);
  f("coreArchiveType", a.core_archive_type, Presence::Optional);
  f("downloadUrl", a.download_url, Presence::Required);
  f("archiveType", a.archive_type, Presence::Required);
  f("sha256", a.sha256, Presence::Optional);
  f("gameVersion", a.game_version, Presence::Optional);
  f("curseforgeModId", a.curseforge_mod_id, Presence::Optional);
  f("curseforgeFileId", a.curseforge_file_id, Presence::Optional);
  f("curseforgeProjectSlug", a.curseforge_project_slug, Presence::Optional);
  // Absent means false, so the default is a fresh install.
  f("updateExisting", a.update_existing, Presence::Optional);
  f("updateStrategy", a.update_strategy, Presence::Optional);
}

template <class F, vornic::core::json::FieldsOf<ImportZipArgs> A>
void fields(F& f, A& a) {
  f("zipPath", a.zip_path, Presence::Required);
  f("instanceName", a.instance_name, Presence::Required);
  f("modpackId", a.modpack_id, Presence::Required);
  f("modpackName", a.modpack_name, Presence::Optional);
  f("versionId", a.version_id, Presence::Optional);
  f("versionLabel", a.version_label, Presence::Optional);
  f("gameVersion", a.game_version, Presence::Optional);
  f("sourceUrl", a.source_url, Presence::Optional);
  f("updateExisting", a.update_existing, Presence::Optional);
  f("updateStrategy", a.update_strategy, Presence::Optional);
}

Registration register_commands(CommandTable& table, const Services& services) {
  // Held by shared_ptr, so each row's lambda keeps the context alive for as long as the table
  // holds the row.
  auto ctx = std::make_shared<ModpackContext>(services);
  return register_rows(
      table,
      {
          {"download_modpack", with_record<DownloadModpackArgs>(
                                   [ctx](const AppHandle& app, DownloadModpackArgs args) -> CommandResult {
                                     // Progress events go to the page of the calling app, one sink
                                     // per call.
                                     PageProgress events(app);
                                     return as_json(run_modpack_install(args, ctx->install, events),
                                                      "序列化下载结果失败: ");
                                   })},
          {"download_url", with_args<std::string, std::string>(
                               {"url", "instanceName"},
                               [ctx](const AppHandle& app, std::string url, std::string instance_name) -> CommandResult {
                                 PageProgress events(app);
                                 return as_json(run_download_url(url, instance_name, ctx->install, events),
                                                  "序列化下载结果失败: ");
                               })},
          {"import_zip", with_record<ImportZipArgs>([ctx](const AppHandle& app, ImportZipArgs args) -> CommandResult {
             PageProgress events(app);
             return as_json(run_import_zip(args, ctx->install, events), "序列化导入结果失败: ");
           })},
          {"choose_zip_file", without_args([ctx](const AppHandle&) {
             // ".mrpack" is offered too, since a Modrinth pack file is imported by the same
             // command.
             return choose(ctx->choose_file, FileDialogRequest{.title = "选择要导入的 ZIP 整合包",
                                                               .filter_name = "ZIP 整合包",
                                                               .extensions = {"zip", "mrpack"}});
           })},
          {"choose_repair_file", without_args([ctx](const AppHandle&) {
             // Empty filter and extensions mean any file can be picked.
             return choose(ctx->choose_file,
                           FileDialogRequest{.title = "选择用于修复的本地文件", .filter_name = {}, .extensions = {}});
           })},
          {"get_instance_download_failures_command",
           with_args<std::uint32_t>({"instanceId"}, [ctx](const AppHandle&, std::uint32_t id) -> CommandResult {
             // An error passes through, no record answers null, and a record is serialized.
             auto record = get_instance_download_failures(id, ctx->repairs);
             if (!record) return tl::unexpected(record.error());
             if (!*record) return nullptr;
             return as_json<packs::DownloadFailureMarker>(**record, "序列化失败文件记录失败: ");
           })},
          {"redownload_instance_failure_command",
           with_args<std::uint32_t, std::string>(
               {"instanceId", "failurePath"},
               [ctx](const AppHandle& app, std::uint32_t id, std::string path) -> CommandResult {
                 PageProgress events(app);
                 return as_json(redownload_instance_failure(id, path, ctx->repairs, events),
                                  "序列化重新下载结果失败: ");
               })},
          {"repair_instance_failure_with_file_command",
           with_args<std::uint32_t, std::string, std::string>(
               {"instanceId", "failurePath", "sourceFile"},
               [ctx](const AppHandle&, std::uint32_t id, std::string path, std::string source) -> CommandResult {
                 // Runs without progress events, unlike the redownload command.
                 return as_json(repair_instance_failure_with_file(id, path, source, ctx->repairs),
                                  "序列化补齐结果失败: ");
               })},
      });
}

}  // namespace quenvar::modpacks
