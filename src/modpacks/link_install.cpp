#include "src/modpacks/link_install.h"

#include <system_error>

#include "src/config/local_modpack_folders.h"
#include "src/modpacks/instance_install.h"
#include "vornic-core/text.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/curseforge_api.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

using vornic::core::ascii_lower;
using vornic::core::trimmed_ascii;

tl::expected<packs::DownloadModpackResult, std::string> run_download_url(const std::string& url,
                                                                        const std::string& instance_name,
                                                                        const ModpackServices& services,
                                                                        packs::ProgressSink& events) {
  if (trimmed_ascii(url).empty()) return tl::unexpected(std::string("下载 URL 不能为空"));
  const bool curseforge = ascii_lower(url).find(packs::kCurseForgeSiteDomain) != std::string::npos;
  std::string address = url;
  if (curseforge) {
    auto api = services.curseforge_api();
    if (!api) return tl::unexpected(api.error().message);
    auto resolved = api->resolve_download(packs::CurseForgeDownloadRequest{url, std::nullopt, std::nullopt, std::nullopt});
    if (!resolved) return tl::unexpected(resolved.error().message);
    address = *resolved;
  }

  InstanceInstall install;
  install.group = std::string(kLinkGroupFolder);
  install.instance_name = instance_name;
  install.texts = packs::EventTexts{"manual", "manual", instance_name};
  install.accepts_curseforge_folder = curseforge;
  install.not_empty_text = kFolderNotEmpty;
  // A failed link install leaves its folder as it is and sends no "failed" event.
  install.cleans_up_after_failure = false;
  install.version = "manual";
  install.source_url = url;
  return install_into_instance(install, services, events, [&](PackRun& run, const fs::path&)
                                                              -> tl::expected<void, std::string> {
    auto archive_at = run.archive_path(kLinkArchiveName);
    if (!archive_at) return tl::unexpected(archive_at.error());
    const fs::path archive = *archive_at;
    auto got = packs::download_pack_file(
        services.archives, events, packs::PackFileDownload{install.texts, address, archive, "链接文件", 0, 40, std::nullopt});
    if (!got) return tl::unexpected(got.error().message);
    // A Modrinth pack is one whatever its address says: its files are listed, not packed.
    auto modrinth = run.install_modrinth_if_present(archive, 40, 98);
    if (!modrinth) return tl::unexpected(modrinth.error());
    if (!*modrinth) {
      if (auto e = run.emit("extracting", 40, "正在解压下载的压缩包"); !e) return e;
      if (auto placed = run.place_archive(archive, "解压任务被取消或失败: "); !placed) return tl::unexpected(placed.error());
      auto found = run.install_curseforge_if_present(archive, 45, 98);
      if (!found) return tl::unexpected(found.error());
      if (!*found) {
        if (auto e = run.emit("extracting", 98, "压缩包安装完成"); !e) return e;
      }
    }
    std::error_code ec;
    fs::remove(archive, ec);
    if (auto done = run.finish_records("manual", instance_name, "manual", /*record_fresh_manifest=*/false); !done) {
      return done;
    }
    return run.emit("completed", 100, "安装完成");
  });
}

}  // namespace quenvar::modpacks
