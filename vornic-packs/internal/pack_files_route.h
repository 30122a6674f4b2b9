#pragma once
// The one sequence both pack formats install their files by (a CurseForge manifest, a Modrinth
// index): the tasks offered to an update's writer, the downloads in their progress band, the
// overrides, the launch metadata. Each format fills in the route: its tasks, its bands, its texts
// and its two writers. Only this library includes it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vornic-core/http_client.h"
#include "vornic-packs/error.h"
#include "vornic-packs/launch_metadata.h"
#include "vornic-packs/override_writer.h"
#include "vornic-packs/pack_install.h"
#include "vornic-packs/resource_download.h"

namespace vornic::packs::internal {

// A pack's override entries, instance-relative: the files write_overrides writes and the folders
// its folder entries make.
struct OverrideListing {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
};

struct PackFilesRoute {
  std::vector<PackFileTask> tasks;  // every file the pack lists for download, targets set
  std::uint64_t total_bytes = 0;    // their declared sizes, summed
  std::uint8_t download_start = 0;  // the downloads' progress band
  std::uint8_t download_end = 100;
  std::uint8_t overrides_at = 100;  // where the event before the overrides stands
  std::uint8_t done_at = 100;       // where the closing event stands
  std::string queue_closed_text;    // a file that never started because the run was stopped
  std::string overrides_message;
  std::string done_message;
  // Lists the override entries write_overrides writes. Called once, before anything is
  // downloaded or written: a name it refuses ends the install there.
  std::function<Result<OverrideListing>()> list_overrides;
  // The format's text for a writer's refusal of one of those files (refusal_error).
  std::function<std::string(const PrepareFailure& refused)> override_refusal_text;
  // Writes the pack's overrides through `writer`, which was told of every file list_overrides
  // lists, each file written into `written`; yields how many were written.
  std::function<Result<std::uint64_t>(OverrideWriter& writer, std::set<std::string>& written)> write_overrides;
  std::function<Result<WrittenLaunchMetadata>()> write_launch_metadata;
};

// Lists the overrides; refuses a download or override entry that would not fit its place in the
// instance (core::check_pack_place's text) and an override folder entry that a file of the pack (a
// download, an override file, a file of ctx.archive_files) stands at or on the way to, in the
// format's text for an override file: "{above} 挡在 {below}/ 的路径上: 它是整合包的文件"; offers every task and every override file to the
// install's writer (ctx.overrides) at once, which may refuse them all ("创建资源目录失败: {e}" or
// "创建资源文件失败: {e}" for a download, the format's text for an override file), and keeps the
// tasks it accepts; runs ctx.before_downloads; downloads them, announces the overrides, writes
// them through the writer (else the instance's own writer), writes the launch metadata and
// announces the end. Nothing is downloaded or written before the overrides are listed and judged.
// A failed download whose path an override file or the launch metadata filled later is left out of
// the failures. The outcome's version_name is left to the format.
Result<PackInstallOutcome> install_pack_files(PackInstallContext& ctx, const core::HttpClient& client,
                                              PackFilesRoute route);

// A writer's refusal (OverrideWriter::prepare) as an error: the writer's whole text where it could
// not note the files at all, else `text` of the refused file (the format's wording).
Error refusal_error(const PrepareFailure& refused, const std::function<std::string(const PrepareFailure&)>& text);

}  // namespace vornic::packs::internal
