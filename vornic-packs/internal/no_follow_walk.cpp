/*
 * Walks an instance-relative path top down, reading each component with symlink_status so a link
 * is seen rather than followed. A callback decides where the walk stops. The other functions are
 * short queries built on that walk, or a single status read that does not follow a link.
 */
#include "vornic-packs/internal/no_follow_walk.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/log_sink.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

std::optional<WayStop> walk_down(const fs::path& root, const fs::path& relative,
                                 const std::function<bool(const fs::path& at, const fs::file_status& status)>& go_on) {
  std::error_code ec;
  fs::path at;
  for (const fs::path& part : relative) {
    at /= part;
    // The error code keeps a failed read from throwing; go_on judges whatever status comes back,
    // e.g. not_found.
    const auto st = fs::symlink_status(root / at, ec);
    if (!go_on(at, st)) return WayStop{at, st};
  }
  return std::nullopt;
}

std::optional<NotAFolder> first_not_a_folder(const fs::path& root, const fs::path& folders) {
  auto stop = walk_down(root, folders, [](const fs::path&, const fs::file_status& st) { return fs::is_directory(st); });
  if (!stop) return std::nullopt;
  return NotAFolder{stop->at.generic_string(), stop->status};
}

std::optional<std::string> link_above(const fs::path& root, const std::string& rel) {
  // Only the parents are walked, e.g. just "versions" for "versions/x", so a link at `rel` itself
  // is not reported here.
  auto stop = first_not_a_folder(root, fs::path(rel).parent_path());
  // A stop at a missing place or a file yields nothing.
  if (stop && fs::is_symlink(stop->status)) return stop->at;
  return std::nullopt;
}

bool is_plain_file_no_follow(const fs::path& path) {
  std::error_code ec;
  // A link to a file reads as no plain file.
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::optional<std::string> special_file_at(const fs::path& path, const std::string& rel) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // Regular files, folders, links and missing places all pass with nothing to refuse.
  if (!fs::is_fifo(st) && !fs::is_socket(st) && !fs::is_block_file(st) && !fs::is_character_file(st)) return std::nullopt;
  return fmt::format("{} 处是特殊文件（管道、套接字或设备）: 不会打开或替换它", platform::log_quoted(rel));
}

}  // namespace vornic::packs::internal
