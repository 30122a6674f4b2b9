#include "src/modpacks/link_install.h"

#include <system_error>

#include "src/config/instance_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/modpacks/pack_run.h"
#include "vornic-core/text.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/curseforge_api.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

std::string trimmed(std::string_view s) { return std::string(vornic::core::trim_ascii(s)); }
using vornic::core::ascii_lower;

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

}  // namespace quenvar::modpacks
