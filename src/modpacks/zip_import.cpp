#include "src/modpacks/zip_import.h"

#include <system_error>

#include "platform/filesystem.h"
#include "src/config/instance_dirs.h"
#include "src/config/local_modpack_folders.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/modpacks/pack_run.h"
#include "vornic-core/text.h"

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
