#pragma once
// "import_zip": a ZIP on disk installed afresh, or merged into an installed instance.

#include <optional>
#include <string>

#include "src/modpacks/modpack_services.h"
#include "vornic-packs/records.h"

namespace quenvar::modpacks {

struct ImportZipArgs {
  std::string zip_path;
  std::string instance_name;
  std::string modpack_id;
  std::optional<std::string> modpack_name;
  std::optional<std::string> version_id;
  std::optional<std::string> version_label;
  std::optional<std::string> game_version;
  std::optional<std::string> source_url;
  bool update_existing = false;
  std::optional<std::string> update_strategy;
};

tl::expected<vornic::packs::DownloadModpackResult, std::string> run_import_zip(const ImportZipArgs& args,
                                                                              const ModpackServices& services,
                                                                              vornic::packs::ProgressSink& events);

}  // namespace quenvar::modpacks
