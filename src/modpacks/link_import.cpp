#include "src/modpacks/link_import.h"

#include <system_error>

#include "platform/filesystem.h"
#include "src/config/instance_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/modpacks/pack_steps.h"
#include "vornic-core/text.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/curseforge_api.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

std::string trimmed(std::string_view s) { return std::string(vornic::core::trim_ascii(s)); }
using vornic::core::ascii_lower;

std::optional<std::string> non_blank(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = trimmed(*s);
  return t.empty() ? std::nullopt : std::optional(t);
}

constexpr std::string_view kNotEmpty = "实例目录已存在且不为空，请删除它或选择其他实例名称";

}  // namespace

tl::expected<packs::DownloadModpackResult, std::string> run_download_url(const std::string& url,
                                                                        const std::string& instance_name,
                                                                        const ModpackServices& services,
                                                                        packs::ProgressSink& events) {
  if (trimmed(url).empty()) return tl::unexpected(std::string("下载 URL 不能为空"));
  const bool curseforge = ascii_lower(url).find(packs::kCurseForgeSiteDomain) != std::string::npos;
  std::string address = url;
  if (curseforge) {
    auto api = services.curseforge_api();
    if (!api) return tl::unexpected(api.error().message);
    auto resolved = api->resolve_download(packs::CurseForgeDownloadRequest{url, std::nullopt, std::nullopt, std::nullopt});
    if (!resolved) return tl::unexpected(resolved.error().message);
    address = *resolved;
  }
  auto store = services.modpacks_dir();
  if (!store) return tl::unexpected(store.error());
  const fs::path dir = local_instance_dir(*store, "_manual", instance_name);
  auto guard = services.locks.lock(dir);
  if (auto made = ensure_instance_dir(dir); !made) return tl::unexpected(made.error());
  auto empty = directory_is_empty(dir);
  if (!empty) return tl::unexpected(empty.error());
  std::error_code ec;
  if (!*empty && !(curseforge && fs::is_regular_file(fs::symlink_status(dir / "manifest.json", ec)))) {
    return tl::unexpected(std::string(kNotEmpty));
  }

  const packs::EventTexts texts{"manual", "manual", instance_name};
  const fs::path archive = dir / kLinkArchiveName;
  auto got = packs::download_pack_file(services.archives, events,
                                       packs::PackFileDownload{texts, address, archive, "链接文件", 0, 40, std::nullopt});
  if (!got) return tl::unexpected(got.error().message);
  PackRun run{dir, texts, events, services, std::nullopt};
  run.version = "manual";
  if (auto e = run.emit("extracting", 40, "正在解压下载的压缩包"); !e) return tl::unexpected(e.error());
  if (auto placed = run.place_archive(archive, "解压任务被取消或失败: "); !placed) return tl::unexpected(placed.error());
  auto found = run.install_curseforge_if_present(archive, 45, 98);
  if (!found) return tl::unexpected(found.error());
  if (!*found) {
    if (auto e = run.emit("extracting", 98, "压缩包安装完成"); !e) return tl::unexpected(e.error());
  }
  fs::remove(archive, ec);
  if (auto done = run.finish_records("manual", instance_name, "manual", /*record_fresh_manifest=*/false); !done) {
    return tl::unexpected(done.error());
  }
  if (auto e = run.emit("completed", 100, "安装完成"); !e) return tl::unexpected(e.error());

  packs::DownloadModpackResult result;
  result.success = run.failures.empty();
  result.instance_name = instance_name;
  result.version = run.version;
  result.game_version = run.game_version;
  result.install_path = dir.string();
  result.source_url = url;
  result.extracted_files = run.count;
  result.partial_failures = run.failures;
  result.failure_record_path = run.failure_record_path;
  return result;
}

tl::expected<packs::DownloadModpackResult, std::string> run_import_zip(const ImportZipArgs& args,
                                                                      const ModpackServices& services,
                                                                      packs::ProgressSink& events) {
  const auto strategy = packs::parse_update_strategy(args.update_strategy);
  const std::string zip_text = trimmed(args.zip_path);
  if (zip_text.empty()) return tl::unexpected(std::string("请选择 ZIP 文件"));
  const fs::path zip(zip_text);
  std::error_code ec;
  if (!fs::is_regular_file(zip, ec)) return tl::unexpected(std::string("ZIP 文件不存在或无法读取"));
  const std::string name = zip.filename().string();
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || ascii_lower(name.substr(dot + 1)) != "zip") {
    return tl::unexpected(std::string("请选择 .zip 文件"));
  }

  const std::string modpack_id = non_blank(args.modpack_id).value_or("manual");
  const auto modpack_name = non_blank(args.modpack_name);
  const std::string version_id = non_blank(args.version_id).value_or("manual");
  const std::string version_text = non_blank(args.version_label).value_or(version_id);
  const std::string source = args.source_url ? *args.source_url : zip_text;

  auto store = services.modpacks_dir();
  if (!store) return tl::unexpected(store.error());
  const fs::path dir = local_instance_dir(*store, modpack_name.value_or(modpack_id), args.instance_name);
  auto guard = services.locks.lock(dir);
  if (auto made = ensure_instance_dir(dir); !made) return tl::unexpected(made.error());
  if (auto meta = write_modpack_folder_metadata(dir.parent_path(), modpack_id, modpack_name.value_or(modpack_id), "");
      !meta) {
    return tl::unexpected(meta.error());
  }
  auto empty = directory_is_empty(dir);
  if (!empty) return tl::unexpected(empty.error());
  if (!*empty && !args.update_existing) return tl::unexpected(std::string(kNotEmpty));

  const packs::EventTexts texts{modpack_id, version_id, args.instance_name};
  PackRun run{dir, texts, events, services, args.update_existing ? std::optional(strategy) : std::nullopt};
  run.version = version_text;
  run.game_version = args.game_version;
  auto body = [&]() -> tl::expected<void, std::string> {
    if (auto e = run.emit("extracting", 5, args.update_existing ? "正在应用 ZIP 更新" : "正在导入 ZIP 压缩包"); !e) return e;
    if (auto placed = run.place_archive(zip, "等待 ZIP 导入任务失败: "); !placed) return tl::unexpected(placed.error());
    auto found = run.install_curseforge_if_present(zip, 10, 98);
    if (!found) return tl::unexpected(found.error());
    if (auto done = run.finish_records(modpack_id, args.instance_name, version_id); !done) return done;
    return run.emit("completed", 100, args.update_existing ? "ZIP 更新完成" : "ZIP 导入完成");
  };
  if (auto ok = body(); !ok) {
    run.abandon();
    if (!args.update_existing) (void)vornic::platform::remove_all_no_follow(dir);
    (void)events.emit(texts.payload("failed", 0, std::nullopt, 0, ok.error()));
    return tl::unexpected(ok.error());
  }
  packs::DownloadModpackResult result;
  result.success = run.failures.empty();
  result.instance_name = args.instance_name;
  result.version = run.version;
  result.game_version = run.game_version;
  result.install_path = dir.string();
  result.source_url = source;
  result.extracted_files = run.count;
  result.partial_failures = run.failures;
  result.failure_record_path = run.failure_record_path;
  return result;
}

}  // namespace quenvar::modpacks
