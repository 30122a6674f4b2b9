#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vornic::fakes {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Names of every file below `dir` (relative, sorted), for checks that nothing else was left.
std::vector<std::string> list_files(const std::filesystem::path& dir);
// Every entry below `dir` (relative), never through a link: a file's bytes, "link to {target}" for a
// link, "folder" for a folder, "special file" for a pipe, a socket or a device (never opened); the
// entries named in `left_out`, and all below them, left out.
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir, const std::set<std::string>& left_out = {});
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
// Makes a special file of `kind` at `path`, its folders first: 'p' a pipe, 's' a socket, 'c' a
// character device (the null device's numbers). False where the system refuses, as it refuses a
// device to a user.
bool make_special_file(const std::filesystem::path& path, char kind);
// The permission bits of `path` itself, a link not followed; throws when it cannot be read.
mode_t mode_of(const std::filesystem::path& path);

}  // namespace vornic::fakes
