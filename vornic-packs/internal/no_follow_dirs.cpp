/*
 * Builds on walk_down to create the folders of an instance path, or to find a link on it, without
 * ever passing through a symbolic link. make_folder_no_follow wraps make_dirs_no_follow for
 * callers that want a single text.
 */
#include "vornic-packs/internal/no_follow_dirs.h"

#include <system_error>

#include "vornic-packs/internal/no_follow_walk.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

tl::expected<void, DirFailure> make_dirs_no_follow(const fs::path& root, const fs::path& relative) {
  std::optional<DirFailure> failed;
  walk_down(root, relative, [&](const fs::path& at, const fs::file_status& st) {
    if (fs::is_symlink(st)) {
      failed = DirFailure{root / at, std::string(kLinkRefusal), true};
      return false;
    }
    if (fs::is_directory(st)) return true;
    std::error_code ec;
    // A missing place is created and the walk goes on into it; a file already standing there makes
    // this fail.
    fs::create_directory(root / at, ec);
    if (ec) failed = DirFailure{root / at, ec.message(), false};
    return !ec;
  });
  if (failed) return tl::unexpected(std::move(*failed));
  return {};
}

std::optional<fs::path> first_link_below(const fs::path& root, const fs::path& relative) {
  // A missing place ends the walk: nothing below it exists.
  auto stop = walk_down(root, relative, [](const fs::path&, const fs::file_status& st) {
    return !fs::is_symlink(st) && st.type() != fs::file_type::not_found;
  });
  // A walk that stopped at a missing place yields nothing, since that place is no link.
  if (stop && fs::is_symlink(stop->status)) return root / stop->at;
  return std::nullopt;
}

std::optional<std::string> make_folder_no_follow(const fs::path& root, const fs::path& folder) {
  // E.g. root "/i" and folder "/i/mods/a" give "mods/a".
  auto made = make_dirs_no_follow(root, folder.lexically_relative(root));
  if (made) return std::nullopt;
  // Only a link refusal names the path, because a system error's text is given bare.
  if (made.error().is_link) return made.error().detail + ": " + made.error().path.string();
  return made.error().detail;
}

}  // namespace vornic::packs::internal
