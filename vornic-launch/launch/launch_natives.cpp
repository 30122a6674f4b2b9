/*
 * Fills <game_root>/natives from the version's native archives the first time a launch needs them.
 * ensure_natives_ready resolves each archive, unpacks every distinct one through a single
 * NativesUnpacker into a staging folder beside the real natives folder, then renames the staging
 * folder into place. Any failure removes the staging folder, so natives is either left empty or
 * filled completely.
 */
#include "vornic-launch/launch/launch_natives.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/archive/archive_reader.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sink.h"
#include "vornic-core/archive/zip_entry_name.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

// Natives of real versions unpack to a few MiB; this stops a hostile archive long before it
// fills the disk.
constexpr std::uint64_t kMaxNativesBytes = 1ULL << 30;

// Converts an errno value to its text through the generic category, for the failures of the raw
// POSIX open, write and close calls.
std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Native archives may come from any tool: their names are decoded as the pack archives' are.
tl::expected<std::string, std::string> decoded_entry_name(std::string_view stored) {
  return core::decode_zip_entry_name(stored);
}

// Writes archive entries under staging_ but names shown_ in every error, so messages show the path
// the user knows rather than the hidden staging folder; written_ totals the bytes of every archive
// this unpacker handles.
class NativesUnpacker {
 public:
  NativesUnpacker(fs::path staging, fs::path shown_root) : staging_(std::move(staging)), shown_(std::move(shown_root)) {}

  LaunchResult<void> unpack(const fs::path& jar) {
    auto reader = core::ArchiveReader::open_zip(jar, decoded_entry_name);
    if (!reader) {
      // Only a failure at the OpenFile stage counts as NativeArchiveOpen; any other stage is
      // reported as NativeArchiveRead.
      const bool opening = reader.error().stage == core::ArchiveReader::Stage::OpenFile;
      return launch_fail(opening ? LaunchErrorKind::NativeArchiveOpen : LaunchErrorKind::NativeArchiveRead,
                         jar.string(), reader.error().detail);
    }
    for (;;) {
      auto entry = reader->next();
      if (!entry) return launch_fail(LaunchErrorKind::NativeEntryRead, jar.string(), entry.error());
      // An empty entry marks the end of the archive, which is success.
      if (!*entry) return {};
      if (auto ok = unpack_entry(*reader, **entry); !ok) return ok;
    }
  }

 private:
  LaunchResult<void> unpack_entry(core::ArchiveReader& reader, const core::ArchiveEntry& entry) {
    const std::string& name = entry.name;
    auto relative = core::safe_relative_path(name);
    // Names that safe_relative_path rejects, and everything under a top-level META-INF folder, are
    // skipped without error.
    if (!relative || relative->begin()->string() == "META-INF") return {};
    const fs::path target = staging_ / *relative;
    const fs::path shown = shown_ / *relative;
    std::error_code ec;
    // A trailing slash or backslash also marks a folder, even when the entry's type does not.
    if (entry.type == core::ArchiveEntry::Type::Directory || name.ends_with('/') || name.ends_with('\\')) {
      fs::create_directories(target, ec);
      if (ec) return launch_fail(LaunchErrorKind::NativeDirCreate, shown.string(), ec.message());
      return {};
    }
    // Only regular files are written; any other type is skipped silently.
    if (entry.type != core::ArchiveEntry::Type::File) return {};  // links and devices are never written
    fs::create_directories(target.parent_path(), ec);
    if (ec) return launch_fail(LaunchErrorKind::NativeParentCreate, shown.parent_path().string(), ec.message());
    // O_NOFOLLOW refuses to write through a symlink at the target, and O_TRUNC replaces a file
    // already present from an earlier entry or archive.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return launch_fail(LaunchErrorKind::NativeFileWrite, shown.string(), errno_text(errno));
    auto copied = copy_data(reader, out, shown);
    // A close failure is reported only when the copy itself succeeded; otherwise the copy's
    // earlier error is kept.
    if (::close(out) != 0 && copied) {
      return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), errno_text(errno));
    }
    return copied;
  }

  LaunchResult<void> copy_data(core::ArchiveReader& reader, int out, const fs::path& shown) {
    LaunchResult<void> result;
    auto failed = reader.read([&](std::span<const std::byte> block) {
      // The limit covers all archives together, because one unpacker serves the whole launch. With
      // a 1 GiB limit (1073741824 bytes), two archives of 600 MiB each fail during the second.
      written_ += block.size();
      if (written_ > kMaxNativesBytes) {
        result = launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(),
                             fmt::format("natives exceed {} bytes", kMaxNativesBytes));
        return false;
      }
      // write may store only part of the block, so the loop repeats until every byte is out.
      for (std::size_t done = 0; done < block.size();) {
        const ssize_t w = ::write(out, block.data() + done, block.size() - done);
        if (w < 0) {
          result = launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), errno_text(errno));
          return false;
        }
        done += static_cast<std::size_t>(w);
      }
      return true;
    });
    // An error text returned by read itself becomes NativeFileExtract; otherwise result holds
    // whatever the callback set, or success.
    if (failed) return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), *failed);
    return result;
  }

  fs::path staging_;
  fs::path shown_;
  std::uint64_t written_ = 0;
};

}  // namespace

LaunchResult<void> ensure_natives_ready(const loaders::Version& version, const fs::path& game_root,
                                        std::span<const fs::path> external_roots, const platform::LogSink& log) {
  const fs::path natives = game_root / "natives";
  // Nothing is done when natives already has entries, or when the version lists no natives at all.
  if (loaders::dir_has_entries(natives) || !version.natives || version.natives->empty()) return {};

  std::error_code ec;
  fs::create_directories(natives, ec);
  if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
  // Through an alias root "natives" is a link; the staging folder goes beside its real folder.
  const fs::path real_natives = fs::canonical(natives, ec);
  if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
  // A launch killed while unpacking left its staging folder here; only a dead process's goes.
  core::remove_stale_temps_of(real_natives);
  auto staging = platform::unique_temp_path_beside(real_natives);
  if (!staging) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), staging.error().message);
  // create_directory returns false without an error code when the folder already exists; that case
  // is reported as "exists".
  if (!fs::create_directory(*staging, ec) || ec) {
    return launch_fail(LaunchErrorKind::NativesDirCreate, staging->string(), ec ? ec.message() : "exists");
  }

  auto result = [&]() -> LaunchResult<void> {
    NativesUnpacker unpacker(*staging, natives);
    std::set<fs::path> seen;
    for (const loaders::Native& native : *version.natives) {
      if (!native.path) continue;
      if (!core::safe_relative_path(*native.path)) {
        // A native path that is not a safe relative path is reported as a missing archive.
        return launch_fail(LaunchErrorKind::NativeArchiveMissing, *native.path);
      }
      // The expected size and sha1 are passed along so the file can be looked up in the game root
      // and in the other launchers' folders.
      const fs::path archive_path = loaders::resolve_library_path(game_root, *native.path, external_roots, {native.size, native.sha1});
      if (!fs::is_regular_file(archive_path, ec)) {
        return launch_fail(LaunchErrorKind::NativeArchiveMissing, archive_path.string());
      }
      // Natives resolving to the same archive file are unpacked once; the existence check above
      // still runs for each.
      if (!seen.insert(archive_path).second) continue;
      log(fmt::format("[LAUNCH] extract native archive: {} -> {}", archive_path.string(), natives.string()));
      if (auto ok = unpacker.unpack(archive_path); !ok) return ok;
    }
    if (!loaders::dir_has_entries(*staging)) return launch_fail(LaunchErrorKind::NativesEmpty, natives.string());
    // The staging folder replaces the empty real folder, not the alias link, so the link keeps
    // pointing at the filled folder.
    fs::rename(*staging, real_natives, ec);
    if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
    return {};
  }();
  // Removal does not follow links, so a link unpacked or planted in staging cannot lead it
  // outside; a removal failure is ignored and the original error returned.
  if (!result) (void)platform::remove_all_no_follow(*staging);
  return result;
}

}  // namespace vornic::launch
