#include "src/modpacks/modpack_install.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "src/modpacks/instance_install.h"
#include "vornic-core/text.h"
#include "vornic-core/url.h"
#include "vornic-packs/archive_download.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/mrpack.h"
#include "vornic-packs/update_merge.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

using vornic::core::trimmed_ascii;
using vornic::core::ascii_lower;
using vornic::core::leading_text;

// The kind with surrounding blanks and leading dots removed, lower-cased.
std::string route_kind(std::string_view archive_type) {
  std::string k = trimmed_ascii(archive_type);
  std::size_t dots = k.find_first_not_of('.');
  return ascii_lower(dots == std::string::npos ? std::string() : k.substr(dots));
}

// The share of the progress bar each stage of an install covers.
struct ProgressBands {
  std::uint8_t core_start = 0, core_end = 0, core_extract = 0;
  std::uint8_t pack_start = 0, pack_end = 40;
  std::uint8_t install_start = 40, install_end = 98;
};

ProgressBands progress_bands(bool with_core) {
  if (with_core) return ProgressBands{0, 15, 15, 20, 45, 45, 98};
  return ProgressBands{0, 0, 0, 0, 40, 40, 98};
}

bool has_curseforge_id(const DownloadModpackArgs& a) {
  return a.curseforge_mod_id || a.curseforge_file_id || a.curseforge_project_slug;
}

// What the catalogue install fetches and how it places it, settled before the folder is touched.
struct PackPlan {
  const DownloadModpackArgs& args;
  std::string url;  // the pack's address, resolved through the CurseForge API on that route
  bool curseforge = false;
  bool modrinth = false;
  bool with_core = false;
  ProgressBands bands;
};

tl::expected<std::string, std::string> effective_url(const DownloadModpackArgs& args, bool curseforge,
                                                     const ModpackServices& services);
tl::expected<void, std::string> install_pack(const PackPlan& plan, const ModpackServices& services,
                                             packs::ProgressSink& events, PackRun& run);

}  // namespace

tl::expected<packs::DownloadModpackResult, std::string> run_modpack_install(const DownloadModpackArgs& args,
                                                                           const ModpackServices& services,
                                                                           packs::ProgressSink& events) {
  if (auto bad = check_install_args(args)) return tl::unexpected(*bad);
  const bool curseforge = takes_curseforge_route(args);
  auto url = effective_url(args, curseforge, services);
  if (!url) return tl::unexpected(url.error());
  const bool with_core = args.core_download_url && !trimmed_ascii(*args.core_download_url).empty();
  const PackPlan plan{args, *url, curseforge, takes_modrinth_route(args.archive_type, *url), with_core,
                      progress_bands(with_core)};

  const std::string group = args.modpack_name ? *args.modpack_name : args.modpack_id;
  InstanceInstall install;
  install.group = group;
  install.instance_name = args.instance_name;
  install.group_record = GroupRecord{args.modpack_id, group};
  install.texts = packs::EventTexts{args.modpack_id, args.version_id, args.instance_name};
  if (args.update_existing) install.update = packs::parse_update_strategy(args.update_strategy);
  install.accepts_curseforge_folder = curseforge;
  install.not_empty_text = "Instance directory already exists and is not empty; choose another instance name";
  install.version = args.version_label;
  install.game_version = args.game_version;
  install.source_url = *url;
  auto result = install_into_instance(install, services, events, [&](PackRun& run, const fs::path&) {
    return install_pack(plan, services, events, run);
  });
  // An empty game version given by the page counts as none.
  if (result && result->game_version && result->game_version->empty()) result->game_version.reset();
  return result;
}

namespace {

tl::expected<std::string, std::string> effective_url(const DownloadModpackArgs& args, bool curseforge,
                                                     const ModpackServices& services) {
  if (!curseforge) return args.download_url;
  auto api = services.curseforge_api();
  if (!api) return tl::unexpected(api.error().message);
  auto resolved = api->resolve_download(packs::CurseForgeDownloadRequest{
      args.download_url, args.curseforge_mod_id, args.curseforge_file_id, args.curseforge_project_slug});
  if (!resolved) return tl::unexpected(resolved.error().message);
  return *resolved;
}

// The core archive first when there is one, then the pack by its route, then the records. The
// core archive's files are placed only once the pack's archive or index is read and judged too;
// the run removes the core archive at its end.
tl::expected<void, std::string> install_pack(const PackPlan& plan, const ModpackServices& services,
                                             packs::ProgressSink& events, PackRun& run) {
  const DownloadModpackArgs& args = plan.args;
  const ProgressBands& bands = plan.bands;
  const packs::EventTexts texts{args.modpack_id, args.version_id, args.instance_name};
  auto archive_at = run.archive_path(packs::sanitize_file_name(args.version_id) + (plan.modrinth ? ".mrpack" : ".zip"));
  if (!archive_at) return tl::unexpected(archive_at.error());
  const fs::path archive = *archive_at;
  std::error_code ec;
  std::optional<packs::StagedManifest> core_manifest;
  if (plan.with_core) {
    auto core_at = run.archive_path("__core__.zip");
    if (!core_at) return tl::unexpected(core_at.error());
    const fs::path core_archive = *core_at;
    auto got = packs::download_pack_file(
        services.archives, events,
        packs::PackFileDownload{texts, trimmed_ascii(*args.core_download_url), core_archive, "核心文件", bands.core_start,
                                bands.core_end, std::nullopt});
    if (!got) return tl::unexpected(got.error().message);
    if (auto e = run.emit("extracting", bands.core_extract, "核心文件下载完成，正在解压"); !e) return e;
    auto staged = run.stage_core_archive(core_archive, "等待核心文件解压任务失败: ");
    if (!staged) return tl::unexpected(staged.error());
    core_manifest = std::move(*staged);
  }
  std::optional<std::string> expected;
  if (args.sha256 && !trimmed_ascii(*args.sha256).empty()) expected = args.sha256;
  auto got = packs::download_pack_file(
      services.archives, events,
      packs::PackFileDownload{texts, plan.url, archive, "版本文件", bands.pack_start, bands.pack_end, expected});
  if (!got) return tl::unexpected(got.error().message);

  if (plan.modrinth) {
    if (auto r = run.install_modrinth(archive, bands.install_start, bands.install_end); !r) return r;
  } else {
    if (auto e = run.emit("extracting", bands.install_start,
                          args.update_existing ? "下载完成，正在应用更新..." : "下载完成，正在解压压缩包");
        !e) {
      return e;
    }
    auto placed =
        run.place_archive(archive, args.update_existing ? "等待更新任务失败: " : "等待解压任务失败: ", core_manifest,
                          plan.curseforge);
    if (!placed) return tl::unexpected(placed.error());
    auto found = run.install_curseforge_if_present(archive, bands.install_start, bands.install_end);
    if (!found) return tl::unexpected(found.error());
    if (!*found) {
      if (plan.curseforge) return tl::unexpected(std::string(kCurseForgeManifestMissing));
      if (auto e = run.emit("extracting", bands.install_end, args.update_existing ? "更新完成" : "压缩包安装完成"); !e) {
        return e;
      }
    }
  }
  std::filesystem::remove(archive, ec);
  if (auto done = run.finish_records(args.modpack_id, args.instance_name, args.version_id); !done) return done;
  return run.emit("completed", 100, args.update_existing ? "更新完成" : "安装完成");
}

}  // namespace

bool is_supported_archive_type(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> kKinds = {"zip",    "link",     "url",        "mrpack",
                                                              ".mrpack", "modrinth", "curseforge", "cfpack"};
  std::string k = ascii_lower(trimmed_ascii(kind));
  if (k.empty()) return true;
  for (auto known : kKinds) {
    if (k == known) return true;
  }
  return false;
}

std::optional<std::string> check_install_args(const DownloadModpackArgs& a) {
  if (!has_curseforge_id(a) && trimmed_ascii(a.download_url).empty()) return std::string("该版本尚未配置下载地址");
  if (!is_supported_archive_type(a.archive_type)) {
    return fmt::format("当前仅支持 zip、mrpack 或 CurseForge 整合包下载，暂不支持 {}", leading_text(a.archive_type));
  }
  if (a.core_archive_type && a.core_download_url && !trimmed_ascii(*a.core_download_url).empty() &&
      !is_supported_archive_type(*a.core_archive_type)) {
    return fmt::format("当前仅支持 zip 核心包下载，暂不支持 {}", leading_text(*a.core_archive_type));
  }
  return std::nullopt;
}

bool takes_curseforge_route(const DownloadModpackArgs& a) {
  std::string kind = route_kind(a.archive_type);
  return kind == "curseforge" || kind == "cfpack" || has_curseforge_id(a) ||
         ascii_lower(a.download_url).find(packs::kCurseForgeSiteDomain) != std::string::npos;
}

bool takes_modrinth_route(std::string_view archive_type, std::string_view effective_url) {
  std::string kind = route_kind(archive_type);
  if (kind == "mrpack" || kind == "modrinth") return true;
  auto url = vornic::core::parse_url(effective_url);
  if (!url) return false;
  std::string path = url->pathname();
  std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  return ascii_lower(last).ends_with(".mrpack");
}

}  // namespace quenvar::modpacks
