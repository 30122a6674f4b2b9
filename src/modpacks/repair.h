#pragma once
// Listing and repairing an instance's failed pack files: download one again from its recorded
// addresses, or take a file the player picked after checking its size and digest. After each
// repair the record loses the entry (or goes away) and the configuration's summary follows it.
// A repair holds the instance's lock and first takes up a DLC change a killed process left. It
// writes the file where an update would (pack_file_places.h): beneath an enabled DLC's file, which
// stays. While a pack update a killed process left has its record, a repair refuses before
// anything changes: the update's retry judges the files against what they held when it began.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/modpacks/modpack_services.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/failure_record.h"

namespace quenvar::modpacks {

inline constexpr std::string_view kUnfinishedUpdateRepairText = "整合包更新被中断，请先重新运行该更新，再补齐文件";

// The configuration side of a repair; the real ones come from src/config.
struct InstanceRecords {
  std::function<tl::expected<std::filesystem::path, std::string>(std::uint32_t)> resolve_dir;
  std::function<tl::expected<std::string, std::string>(std::uint32_t)> name_of;
  std::function<tl::expected<void, std::string>(const std::string& name, std::uint64_t count,
                                                std::optional<std::string> record_path)>
      set_partial_failure;
};

struct RepairServices {
  InstanceRecords records;
  const vornic::core::HttpClient& repair_files;  // "Quenvar/0.1.0 (repair downloader)"
  vornic::platform::PathLocks& locks;
  vornic::platform::LogSink log;
};

// The record, or none when the instance has none.
tl::expected<std::optional<vornic::packs::DownloadFailureMarker>, std::string> get_instance_download_failures(
    std::uint32_t instance_id, const RepairServices& services);

tl::expected<vornic::packs::DownloadFailureMarker, std::string> redownload_instance_failure(
    std::uint32_t instance_id, const std::string& failure_path, const RepairServices& services,
    vornic::packs::ProgressSink& events);

tl::expected<vornic::packs::DownloadFailureMarker, std::string> repair_instance_failure_with_file(
    std::uint32_t instance_id, const std::string& failure_path, const std::string& source_file,
    const RepairServices& services);

}  // namespace quenvar::modpacks
