#include "vornic-packs/override_writer.h"

#include <cerrno>
#include <system_error>

#include "platform/filesystem.h"
#include "platform/log_sink.h"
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
  if (auto dirs = make_override_dirs(root_, relative.parent_path()); !dirs) return tl::unexpected(dirs.error());
  fs::path target = root_ / relative;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::CreateFile, target, internal::os_error_text(EISDIR)});
  }
  auto replaced = internal::replace_file(target, [&](const internal::ChunkTaker& take) -> std::optional<std::string> {
    if (auto read = content(take); !read) return read.error();
    return std::nullopt;
  });
  if (!replaced) {
    auto stage = replaced.error().stage == internal::ReplaceFailure::Stage::Create ? OverrideWriteFailure::Stage::CreateFile
                                                                                   : OverrideWriteFailure::Stage::WriteFile;
    return tl::unexpected(OverrideWriteFailure{stage, target, replaced.error().detail});
  }
  return true;
}

Result<std::optional<core::PackPath>> pack_entry_below(std::string_view name, const core::PackPath& folder) {
  // Its first part as written, before any rule: "\overrides\x" and "overrides/../../x" aim at
  // "overrides" as surely as "overrides/x" does.
  const std::size_t start = name.find_first_not_of("/\\");
  const std::string_view rest = start == std::string_view::npos ? std::string_view() : name.substr(start);
  const bool aimed = !folder.parts.empty() && rest.substr(0, rest.find_first_of("/\\")) == folder.parts.front();
  auto read = core::read_pack_path(name);
  if (!read) {
    if (aimed) return fail(ErrorKind::UnsafePath, read.error().message);
    return std::optional<core::PackPath>();
  }
  if (read->is_below(folder)) return std::optional<core::PackPath>(read->below(folder));
  // Written below the folder, it climbs out of it ("overrides/../mods/x"): no route places it.
  if (aimed && read->parts != folder.parts) {
    return fail(ErrorKind::UnsafePath, "Archive path is not safe: " + platform::escape_log_line(name));
  }
  return std::optional<core::PackPath>();
}

}  // namespace vornic::packs
