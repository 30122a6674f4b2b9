#pragma once
// File operations the launcher relies on for safety: atomic replace, no-follow delete, sorted lists.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vornic::platform {

inline constexpr mode_t kDefaultFileMode = 0644;
inline constexpr mode_t kSecretFileMode = 0600;  // files holding tokens or keys

// Replaces `target` so readers see the old or the new content, never half: writes a unique
// temporary file beside it with `mode` (umask does not apply), fsyncs, renames, fsyncs the
// directory. On failure the target is untouched and the temporary file is removed.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                               mode_t mode = kDefaultFileMode);

// Writes all of `bytes` to the open descriptor `fd`, retrying short and interrupted writes.
// Failure: the errno code, with `shown` named in the message.
Result<void> write_all(int fd, std::span<const std::byte> bytes, const std::filesystem::path& shown);

// `target` + ".download-{pid}-{random number}.tmp", in the same directory (so a rename stays
// atomic). The process id lets a later run tell the leftovers of a killed process. Where that
// name would not fit the folder's name limit, the target's part of it is cut short: the random
// number keeps it unique.
Result<std::filesystem::path> unique_temp_path_beside(const std::filesystem::path& target);

// The longest name, in bytes, a file in the folder `dir` may have (NAME_MAX of its file system;
// 255 when the folder cannot be asked, as where it is not made yet).
std::size_t name_max(const std::filesystem::path& dir);

// The first bytes of `name`, at most `max`, never ending inside a UTF-8 character.
std::string cut_name(std::string_view name, std::size_t max);

// Entry names of `dir` ("." and ".." left out), sorted bytewise, so "first match" is stable.
// A missing directory is an error with code ENOENT.
Result<std::vector<std::string>> list_dir_sorted(const std::filesystem::path& dir);

// Deletes `path` and, for a real directory, everything below it. A symlink anywhere is removed
// itself and never followed, so its target is left intact. A missing path is success.
Result<void> remove_all_no_follow(const std::filesystem::path& path);

// Deletes `base`/`relative` as remove_all_no_follow does, reaching it from `base` with every
// folder on the way opened without following links: a link among them fails the call (ELOOP or
// ENOTDIR) and nothing is removed, so nothing outside `base` can go. A link as the last component
// is removed itself. `relative` must be relative, without "." or ".." (EINVAL). Missing is success.
Result<void> remove_all_below(const std::filesystem::path& base, const std::filesystem::path& relative);

// Renames `base`/`from` to `base`/`to`, both reached from `base` as remove_all_below reaches its
// path: a link among the folders on the way fails the call and nothing moves, so nothing outside
// `base` is moved in or out. A link as the last component of `from` is moved itself. `to` must
// name nothing yet (a folder moved onto an empty one would replace it). ENOENT when `from` is missing.
Result<void> rename_below(const std::filesystem::path& base, const std::filesystem::path& from,
                          const std::filesystem::path& to);

// Removes the file (or link) `base`/`relative`, reached the same way; never a folder (EISDIR,
// or EPERM where the system says so).
// Missing is success.
Result<void> remove_file_below(const std::filesystem::path& base, const std::filesystem::path& relative);

// Removes the empty folder `base`/`relative`, reached the same way; ENOTEMPTY when it holds anything.
Result<void> remove_empty_dir_below(const std::filesystem::path& base, const std::filesystem::path& relative);

// std::filesystem has functions of the same names, which argument lookup also finds for a path:
// call these two qualified, as platform::create_symlink and platform::is_symlink.

// Makes `link` a symlink pointing at `target`; fails (EEXIST) when `link` exists.
Result<void> create_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// True when `path` itself is a symlink (dangling or not).
bool is_symlink(const std::filesystem::path& path);

// The error code of read_file for a pipe, a socket or a device (the system's own for a socket).
inline constexpr int kNotRegularFile = ENXIO;

// The whole content of a regular file, following links. A missing file is an error with code
// ENOENT; a folder EISDIR; a pipe, a socket or a device is refused unread, without waiting on it,
// with kNotRegularFile and the path ("cannot read {path}: not a regular file (a pipe, a socket or
// a device)"); a path holding a NUL byte is refused with EINVAL, as the system would see it cut
// short and open another file.
Result<std::string> read_file(const std::filesystem::path& path);

// Whether `path` is a directory, or a regular file, following links. False on any error and for a
// path holding a NUL byte.
bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

}  // namespace vornic::platform
