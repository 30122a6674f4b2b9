#include "tests/fakes/scoped_temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vornic::fakes {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> list_files(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_directory()) out.push_back(std::filesystem::relative(it->path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> tree_of(const std::filesystem::path& dir, const std::set<std::string>& left_out) {
  std::map<std::string, std::string> tree;
  if (!std::filesystem::exists(dir)) return tree;
  for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(dir).generic_string();
    if (left_out.contains(rel)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      tree[rel] = "link to " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel] = "folder";
    } else if (!it->is_regular_file()) {
      tree[rel] = "special file";
    } else {
      tree[rel] = read_file(it->path());
    }
  }
  return tree;
}

bool make_special_file(const std::filesystem::path& path, char kind) {
  std::filesystem::create_directories(path.parent_path());
  if (kind == 'p') return ::mkfifo(path.c_str(), 0644) == 0;
  if (kind == 's') return ::mknod(path.c_str(), S_IFSOCK | 0644, 0) == 0;
  return ::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(1, 3)) == 0;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // One read of the whole stream: a character-wise copy takes seconds for large files in the
  // sanitized build.
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), "lstat " + path.string());
  }
  return st.st_mode & 07777;
}

}  // namespace vornic::fakes
