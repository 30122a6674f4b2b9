/*
 * Extracts a pack archive into a destination, or lists it without extracting. Extraction hands the
 * work to the core safe ZIP extractor with the pack limits and a filter that logs and skips
 * launcher state paths. The listing walks the entries once, reads each name as a safe pack path,
 * checks that it fits below the destination, sorts folders from files, and parses manifest.json
 * when it meets it.
 */
#include "vornic-packs/pack_extract.h"

#include <span>
#include <string>

#include "vornic-core/archive/extract_limits.h"
#include "vornic-core/archive/zip_extract.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/pack_archive.h"

namespace vornic::packs {

Result<std::uint64_t> extract_pack_content(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                           const platform::LogSink& log, std::vector<std::string>* made_folders) {
  auto keep = [&log](std::string_view relative) {
    if (!core::is_launcher_state_path(relative)) return true;
    internal::log_line(log, "[MODPACK] 跳过启动器状态路径: " + std::string(relative));
    return false;
  };
  // keep is called with each entry's relative path; false leaves that entry unwritten.
  // made_folders is passed through as given.
  auto n = core::extract_zip_safely(archive, destination, core::kPackExtractLimits, keep, made_folders);
  if (!n) return fail(ErrorKind::Io, n.error().message);
  return *n;
}

Result<PackContentListing> list_pack_content(const std::filesystem::path& archive,
                                             const std::filesystem::path& destination) {
  auto opened = internal::PackArchive::open(archive);
  if (!opened) return fail(ErrorKind::Io, opened.error().detail);
  PackContentListing listing;
  std::uint64_t entries = 0;
  for (;;) {
    auto next = opened->next();
    if (!next) return fail(ErrorKind::Format, next.error());
    if (!*next) break;
    // Entries past the cap fail at once, before their names are read.
    if (++entries > core::MAX_ARCHIVE_ENTRIES) return fail(ErrorKind::Format, "too many entries");
    auto read = core::read_pack_path((*next)->name);
    if (!read) return fail(ErrorKind::UnsafePath, read.error().message);
    std::filesystem::path relative = read->path();
    // Launcher state is skipped before the place check, so it never fails the listing.
    if (core::is_launcher_state_path(relative.generic_string())) continue;
    if (auto fits = core::check_pack_place(destination, read->text()); !fits) {
      return fail(ErrorKind::UnsafePath, fits.error().message);
    }
    if ((*next)->is_directory) {
      listing.folders.push_back(std::move(relative));
      continue;
    }
    // Only an entry named exactly "manifest.json" at the archive root is parsed; a nested or
    // differently cased one is listed as a plain file.
    if (relative.generic_string() == "manifest.json") {
      std::string text;
      bool is_over_cap = false;
      auto unread = opened->read([&](std::span<const std::byte> chunk) {
        // The test is on the size after appending: a chunk that would take the text past
        // MAX_EXTRACTED_BYTES is dropped and reading stops.
        is_over_cap = text.size() + chunk.size() > core::MAX_EXTRACTED_BYTES;
        if (!is_over_cap) text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return !is_over_cap;
      });
      // A text from read means the entry's bytes could not be read; the cap is checked only after
      // that.
      if (unread) return fail(ErrorKind::Format, *unread);
      if (is_over_cap) return fail(ErrorKind::Format, "manifest.json exceeds the extraction limit");
      // The manifest is still added to files below, like every other file entry.
      listing.manifest = StagedManifest{true, parse_curseforge_manifest(text)};
    }
    listing.files.push_back(std::move(relative));
  }
  return listing;
}

}  // namespace vornic::packs
