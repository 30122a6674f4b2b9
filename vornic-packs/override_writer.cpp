/*
 * Writes override entries into an instance directory, refusing symbolic links on the way to each
 * target. Both methods create folders through make_override_dirs, which turns a no-follow
 * directory failure into a CreateDirectory failure carrying its path and detail. write_file then
 * refuses a directory at the target and writes the bytes through replace_file, mapping its create
 * or write failure to the matching stage.
 */
#include "vornic-packs/override_writer.h"

#include <cerrno>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/replace_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// Creates root/relative, refusing a symbolic link on the way.
tl::expected<void, OverrideWriteFailure> make_override_dirs(const fs::path& root, const fs::path& relative) {
  auto made = internal::make_dirs_no_follow(root, relative);
  if (!made) {
    return tl::unexpected(
        OverrideWriteFailure{OverrideWriteFailure::Stage::CreateDirectory, made.error().path, made.error().detail});
  }
  return {};
}

}  // namespace

tl::expected<void, OverrideWriteFailure> InstanceOverrideWriter::make_directory(const fs::path& relative) {
  return make_override_dirs(root_, relative);
}

tl::expected<bool, OverrideWriteFailure> InstanceOverrideWriter::write_file(const fs::path& relative,
                                                                            const OverrideContent& content) {
  // Parents are made first, so for "config/a.txt" the folder "config" exists, with no link on its
  // way, before the target is examined.
  if (auto dirs = make_override_dirs(root_, relative.parent_path()); !dirs) return tl::unexpected(dirs.error());
  fs::path target = root_ / relative;
  std::error_code ec;
  // symlink_status does not follow a link, so only a real directory at the target is refused here;
  // an error leaves a status that is not a directory.
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::CreateFile, target, internal::os_error_text(EISDIR)});
  }
  auto replaced = internal::replace_file(target, [&](const internal::ChunkTaker& take) -> std::optional<std::string> {
    // The content's error text becomes the replace failure's detail.
    if (auto read = content(take); !read) return read.error();
    return std::nullopt;
  });
  if (!replaced) {
    auto stage = replaced.error().stage == internal::ReplaceFailure::Stage::Create ? OverrideWriteFailure::Stage::CreateFile
                                                                                   : OverrideWriteFailure::Stage::WriteFile;
    return tl::unexpected(OverrideWriteFailure{stage, target, replaced.error().detail});
  }
  // This writer never declines a file, so a success always yields true.
  return true;
}

}  // namespace vornic::packs
