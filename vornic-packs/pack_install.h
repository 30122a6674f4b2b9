#pragma once
// What both pack installers are given and what they hand back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/error.h"
#include "vornic-packs/override_writer.h"
#include "vornic-packs/records.h"

namespace vornic::packs {

struct PackInstallContext {
  std::filesystem::path instance_dir;
  EventTexts texts;
  ProgressSink& events;
  std::uint8_t band_start = 40;
  std::uint8_t band_end = 98;
  // Receives every override file; the instance directory itself when null.
  OverrideWriter* overrides = nullptr;
  platform::LogSink log;  // "[MRPACK]" and "[CURSEFORGE]" lines; may be empty
  std::stop_token stop;   // a stop ends the downloads promptly; the install then fails
  // Run once the writer has judged the pack's downloads and override files, before the first
  // download: what the install left waiting (a core archive, the rest of a CurseForge archive) is
  // judged, if it was not yet, and placed, so a refusal there still finds nothing placed or
  // removed. May be empty.
  std::function<Result<void>()> before_downloads;
  // The folders this run's own extraction of its archives made in the instance (instance-relative,
  // "/" separated): of the raw copy of a CurseForge overrides folder, only these are removed. An
  // update, which extracts into its staging folder, made none.
  std::set<std::string> extracted_folders;
  // The files the install's other archives place (a core archive's; instance-relative): a folder
  // entry of the pack's overrides is judged against them too, before the first download.
  std::vector<std::filesystem::path> archive_files;
};

struct PackInstallOutcome {
  std::vector<DownloadFailureRecord> failures;  // in the pack's file order
  std::string game_version;                     // as the pack writes it
  std::optional<std::string> version_name;      // the pack's own version label, when not blank
  std::uint64_t file_count = 0;  // files downloaded or reused + override files written + 2
  // Instance-relative paths ("/" separated) of every file the install put in place: download
  // targets, override files (without their prefix), the launch document and its placeholder.
  std::set<std::string> written_files;
};

}  // namespace vornic::packs
