#include "src/modpacks/zip_import.h"

#include <system_error>

#include "src/modpacks/instance_install.h"
#include "vornic-core/text.h"

namespace quenvar::modpacks {
namespace fs = std::filesystem;
namespace packs = vornic::packs;

namespace {

using vornic::core::trimmed_ascii;
using vornic::core::ascii_lower;

std::optional<std::string> non_blank(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = trimmed_ascii(*s);
  return t.empty() ? std::nullopt : std::optional(t);
}

}  // namespace

tl::expected<packs::DownloadModpackResult, std::string> run_import_zip(const ImportZipArgs& args,
                                                                      const ModpackServices& services,
                                                                      packs::ProgressSink& events) {
  const auto strategy = packs::parse_update_strategy(args.update_strategy);
  const std::string zip_text = trimmed_ascii(args.zip_path);
  if (zip_text.empty()) return tl::unexpected(std::string("请选择 ZIP 文件"));
  const fs::path zip(zip_text);
  std::error_code ec;
  if (!fs::is_regular_file(zip, ec)) return tl::unexpected(std::string("ZIP 文件不存在或无法读取"));
  const std::string name = zip.filename().string();
  const auto dot = name.find_last_of('.');
  // A Modrinth pack (".mrpack") is a ZIP archive too.
  const std::string extension = dot == std::string::npos ? std::string() : ascii_lower(name.substr(dot + 1));
  if (dot == std::string::npos || dot == 0 || (extension != "zip" && extension != "mrpack")) {
    return tl::unexpected(std::string("请选择 .zip 文件"));
  }

  const std::string modpack_id = non_blank(args.modpack_id).value_or("manual");
  const auto modpack_name = non_blank(args.modpack_name);
  const std::string version_id = non_blank(args.version_id).value_or("manual");

  InstanceInstall install;
  install.group = modpack_name.value_or(modpack_id);
  install.instance_name = args.instance_name;
  install.group_record = GroupRecord{modpack_id, modpack_name.value_or(modpack_id)};
  install.texts = packs::EventTexts{modpack_id, version_id, args.instance_name};
  if (args.update_existing) install.update = strategy;
  install.not_empty_text = kFolderNotEmpty;
  install.version = non_blank(args.version_label).value_or(version_id);
  install.game_version = args.game_version;
  install.source_url = args.source_url ? *args.source_url : zip_text;
  return install_into_instance(install, services, events, [&](PackRun& run, const fs::path&)
                                                              -> tl::expected<void, std::string> {
    if (auto e = run.emit("extracting", 5, args.update_existing ? "正在应用 ZIP 更新" : "正在导入 ZIP 压缩包"); !e) return e;
    auto modrinth = run.install_modrinth_if_present(zip, 10, 98);
    if (!modrinth) return tl::unexpected(modrinth.error());
    if (!*modrinth) {
      if (auto placed = run.place_archive(zip, "等待 ZIP 导入任务失败: "); !placed) return tl::unexpected(placed.error());
      auto found = run.install_curseforge_if_present(zip, 10, 98);
      if (!found) return tl::unexpected(found.error());
    }
    if (auto done = run.finish_records(modpack_id, args.instance_name, version_id); !done) return done;
    return run.emit("completed", 100, args.update_existing ? "ZIP 更新完成" : "ZIP 导入完成");
  });
}

}  // namespace quenvar::modpacks
