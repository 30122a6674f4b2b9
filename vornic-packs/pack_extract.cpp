#include "vornic-packs/pack_extract.h"

#include <string>

#include "vornic-core/archive/zip_extract.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/internal/log_line.h"

namespace vornic::packs {

Result<std::uint64_t> extract_pack_content(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                           const platform::LogSink& log, std::vector<std::string>* made_folders) {
  auto keep = [&log](std::string_view relative) {
    if (!core::is_launcher_state_path(relative)) return true;
    internal::log_line(log, "[MODPACK] 跳过启动器状态路径: " + std::string(relative));
    return false;
  };
  auto n = core::extract_zip_safely(archive, destination, core::kPackExtractLimits, keep, made_folders);
  if (!n) return fail(ErrorKind::Io, n.error().message);
  return *n;
}

}  // namespace vornic::packs
