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

}  // namespace vornic::packs::internal
