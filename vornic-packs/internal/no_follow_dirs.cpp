#include "vornic-packs/internal/no_follow_dirs.h"

#include <system_error>

#include "platform/filesystem.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

tl::expected<void, DirFailure> make_dirs_no_follow(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    if (platform::is_symlink(at)) return tl::unexpected(DirFailure{at, std::string(kLinkRefusal), true});
    std::error_code ec;
    if (fs::is_directory(at, ec)) continue;
    fs::create_directory(at, ec);
    if (ec) return tl::unexpected(DirFailure{at, ec.message(), false});
  }
  return {};
}

std::optional<fs::path> first_link_below(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  std::error_code ec;
  for (const fs::path& part : relative) {
    at /= part;
    const auto kind = fs::symlink_status(at, ec).type();
    if (kind == fs::file_type::symlink) return at;
    if (kind == fs::file_type::not_found) break;
  }
  return std::nullopt;
}

std::optional<std::string> make_folder_no_follow(const fs::path& root, const fs::path& folder) {
  auto made = make_dirs_no_follow(root, folder.lexically_relative(root));
  if (made) return std::nullopt;
  if (made.error().is_link) return made.error().detail + ": " + made.error().path.string();
  return made.error().detail;
}

}  // namespace vornic::packs::internal
