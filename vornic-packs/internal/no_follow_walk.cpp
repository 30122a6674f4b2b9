#include "vornic-packs/internal/no_follow_walk.h"

#include <system_error>

namespace vornic::packs::internal {

namespace fs = std::filesystem;

std::optional<NotAFolder> first_not_a_folder(const fs::path& root, const fs::path& folders) {
  std::error_code ec;
  fs::path at;
  for (const fs::path& part : folders) {
    at /= part;
    auto st = fs::symlink_status(root / at, ec);
    if (!fs::is_directory(st)) return NotAFolder{at.generic_string(), st};
  }
  return std::nullopt;
}

std::optional<std::string> link_above(const fs::path& root, const std::string& rel) {
  auto stop = first_not_a_folder(root, fs::path(rel).parent_path());
  if (stop && fs::is_symlink(stop->status)) return stop->at;
  return std::nullopt;
}

bool is_plain_file_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace vornic::packs::internal
