#pragma once
// Looking down an instance path one place at a time, each read without following a link there:
// where the folders on the way end, a link among them, and whether a plain file stands at a
// place. What lies behind a link is the player's (a folder shared with other instances, say), so
// the update judges the link itself; whether a walk passes a link is its caller's choice. Only
// this library includes it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vornic::packs::internal {

// The one walk down the folders of an instance path: root/relative one component at a time, top
// down. `go_on` is told of each place (relative to `root`, so far) with its status, not following
// a link, and says whether to walk on, through a link too if it says so (it may make the place, a
// folder, before it says so). Yields where it stopped, with the status it was told, if it did.
struct WayStop {
  std::filesystem::path at;  // relative to `root`
  std::filesystem::file_status status;
};
std::optional<WayStop> walk_down(const std::filesystem::path& root, const std::filesystem::path& relative,
                                 const std::function<bool(const std::filesystem::path& at, const std::filesystem::file_status& status)>& go_on);

// The first place on the way down `folders` (instance-relative, top down) that is no folder:
// missing, a file, a link or a special file, with its status; none where all are folders.
struct NotAFolder {
  std::string at;
  std::filesystem::file_status status;
};
std::optional<NotAFolder> first_not_a_folder(const std::filesystem::path& root, const std::filesystem::path& folders);

// The first folder above the instance-relative `rel` that is a symbolic link, if any: no removal
// of an update goes through one.
std::optional<std::string> link_above(const std::filesystem::path& root, const std::string& rel);

// Whether a plain file stands at `path` itself (a link there is no plain file).
bool is_plain_file_no_follow(const std::filesystem::path& path);

// How every download and both repairs read the place of a pack file before anything there is
// opened: a special file at `path` itself (a pipe, a socket, a device; a link is not followed)
// yields the refusal, naming `rel`: "{rel} 处是特殊文件（管道、套接字或设备）: 不会打开或替换它"
// (quoted). Opened to be read, a pipe would wait for a writer that never comes.
std::optional<std::string> special_file_at(const std::filesystem::path& path, const std::string& rel);

}  // namespace vornic::packs::internal
