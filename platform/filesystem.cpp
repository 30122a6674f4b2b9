#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/random.h"

namespace vornic::platform {
namespace fs = std::filesystem;
namespace {

tl::unexpected<Error> errno_error(std::string_view what, const fs::path& path, int err) {
  return fail(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)), err);
}

// Closes a descriptor on every return path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

tl::unexpected<Error> not_a_regular_file(const fs::path& path) {
  return fail(fmt::format("cannot read {}: not a regular file (a pipe, a socket or a device)", path.string()), kNotRegularFile);
}

// A path with an embedded NUL would reach the system cut short, naming another file.
bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

Result<void> fsync_dir(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno_error("cannot open directory", dir, errno);
  if (::fsync(fd.get()) != 0) return errno_error("cannot sync directory", dir, errno);
  return {};
}

// Removes the contents of the directory open as `dir_fd`, never leaving it through a symlink:
// entries are reached by descriptor and opened with O_NOFOLLOW, so a link swapped in meanwhile
// is unlinked rather than entered.
Result<void> remove_contents(int dir_fd, const fs::path& shown) {
  int dup_fd = ::dup(dir_fd);
  if (dup_fd < 0) return errno_error("cannot list", shown, errno);
  DIR* dir = ::fdopendir(dup_fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(dup_fd);
    return errno_error("cannot list", shown, err);
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const auto& name : names) {
    fs::path child = shown / name;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    int unlink_err = errno;
    if (unlink_err != EISDIR && unlink_err != EPERM) return errno_error("cannot remove", child, unlink_err);
    Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      // Not a directory after all: the unlink refusal is the real reason.
      int err = errno == ENOTDIR ? unlink_err : errno;
      return errno_error("cannot remove", child, err);
    }
    if (auto r = remove_contents(sub.get(), child); !r) return r;
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return errno_error("cannot remove", child, errno);
    }
  }
  return {};
}

// The folder holding the last component of `relative`, opened from `base` one component at a
// time with O_NOFOLLOW; `leaf` receives that last component.
Result<int> open_parent_below(const fs::path& base, const fs::path& relative, std::string& leaf) {
  std::vector<std::string> parts;
  for (const fs::path& part : relative) {
    if (part.empty()) continue;  // a trailing separator
    if (part == "." || part == ".." || part.has_root_directory()) {
      return fail(fmt::format("not a plain relative path: {}", relative.string()), EINVAL);
    }
    parts.push_back(part.string());
  }
  if (relative.is_absolute() || parts.empty()) {
    return fail(fmt::format("not a plain relative path: {}", relative.string()), EINVAL);
  }
  Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno_error("cannot open directory", base, errno);
  fs::path shown = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    shown /= parts[i];
    Fd sub(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return errno_error("cannot open directory", shown, errno);
    dir.reset(sub.release());
  }
  leaf = parts.back();
  return dir.release();
}

}  // namespace

Result<void> write_all(int fd, std::span<const std::byte> bytes, const fs::path& shown) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error("cannot write", shown, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<fs::path> unique_temp_path_beside(const fs::path& target) {
  std::array<std::uint8_t, 8> random{};
  if (auto filled = fill_random(random); !filled) return tl::unexpected(filled.error());
  std::uint64_t n = 0;
  for (unsigned char b : random) n = (n << 8) | b;
  const std::string suffix = fmt::format(".download-{}-{}.tmp", ::getpid(), n);
  const std::string name = target.filename().string();
  const std::size_t max = name_max(target.parent_path());
  if (name.size() + suffix.size() <= max || suffix.size() >= max) return target.parent_path() / (name + suffix);
  return target.parent_path() / (cut_name(name, max - suffix.size()) + suffix);
}

std::size_t name_max(const fs::path& dir) {
  constexpr std::size_t kUsual = 255;
  const long max = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : kUsual;
}

std::string cut_name(std::string_view name, std::size_t max) {
  if (name.size() <= max) return std::string(name);
  std::size_t end = max;
  // A continuation byte of UTF-8 is 10xxxxxx: cut before the character it belongs to.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

Result<void> write_file_atomic(const fs::path& target, std::string_view bytes, mode_t mode) {
  auto temp = unique_temp_path_beside(target);
  if (!temp) return tl::unexpected(temp.error());
  Fd fd(::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return errno_error("cannot create", *temp, errno);
  auto result = [&]() -> Result<void> {
    // The mode is set on the descriptor so the umask does not narrow or widen it.
    if (::fchmod(fd.get(), mode) != 0) return errno_error("cannot set the mode of", *temp, errno);
    if (auto r = write_all(fd.get(), std::as_bytes(std::span(bytes.data(), bytes.size())), *temp); !r) return r;
    if (::fsync(fd.get()) != 0) return errno_error("cannot sync", *temp, errno);
    if (::close(fd.release()) != 0) return errno_error("cannot close", *temp, errno);
    if (::rename(temp->c_str(), target.c_str()) != 0) return errno_error("cannot replace", target, errno);
    return {};
  }();
  if (!result) {
    ::unlink(temp->c_str());
    return result;
  }
  return fsync_dir(target.parent_path());
}

Result<std::vector<std::string>> list_dir_sorted(const fs::path& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return errno_error("cannot list", dir, errno);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int err = errno;
  ::closedir(handle);
  if (err != 0) return errno_error("cannot list", dir, err);
  // std::string compares as unsigned bytes, which is the order we promise.
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> remove_all_no_follow(const fs::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  int unlink_err = errno;
  if (unlink_err != EISDIR && unlink_err != EPERM) return errno_error("cannot remove", path, unlink_err);
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return errno_error("cannot remove", path, errno == ENOTDIR ? unlink_err : errno);
  if (auto r = remove_contents(dir.get(), path); !r) return r;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return errno_error("cannot remove", path, errno);
  return {};
}

Result<void> remove_all_below(const fs::path& base, const fs::path& relative) {
  std::string leaf;
  auto parent_fd = open_parent_below(base, relative, leaf);
  if (!parent_fd) {
    if (parent_fd.error().code == ENOENT) return {};
    return tl::unexpected(parent_fd.error());
  }
  Fd parent(*parent_fd);
  const fs::path shown = base / relative;
  if (::unlinkat(parent.get(), leaf.c_str(), 0) == 0 || errno == ENOENT) return {};
  int unlink_err = errno;
  if (unlink_err != EISDIR && unlink_err != EPERM) return errno_error("cannot remove", shown, unlink_err);
  Fd dir(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return errno_error("cannot remove", shown, errno == ENOTDIR ? unlink_err : errno);
  if (auto r = remove_contents(dir.get(), shown); !r) return r;
  if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return errno_error("cannot remove", shown, errno);
  }
  return {};
}

Result<void> rename_below(const fs::path& base, const fs::path& from, const fs::path& to) {
  std::string from_leaf, to_leaf;
  auto from_fd = open_parent_below(base, from, from_leaf);
  if (!from_fd) return tl::unexpected(from_fd.error());
  Fd from_parent(*from_fd);
  auto to_fd = open_parent_below(base, to, to_leaf);
  if (!to_fd) return tl::unexpected(to_fd.error());
  Fd to_parent(*to_fd);
  if (::renameat(from_parent.get(), from_leaf.c_str(), to_parent.get(), to_leaf.c_str()) != 0) {
    return errno_error("cannot rename", base / from, errno);
  }
  return {};
}

Result<void> remove_file_below(const fs::path& base, const fs::path& relative) {
  std::string leaf;
  auto parent_fd = open_parent_below(base, relative, leaf);
  if (!parent_fd) {
    if (parent_fd.error().code == ENOENT) return {};
    return tl::unexpected(parent_fd.error());
  }
  Fd parent(*parent_fd);
  if (::unlinkat(parent.get(), leaf.c_str(), 0) == 0 || errno == ENOENT) return {};
  return errno_error("cannot remove", base / relative, errno);
}

Result<void> remove_empty_dir_below(const fs::path& base, const fs::path& relative) {
  std::string leaf;
  auto parent_fd = open_parent_below(base, relative, leaf);
  if (!parent_fd) return tl::unexpected(parent_fd.error());
  Fd parent(*parent_fd);
  if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) {
    return errno_error("cannot remove", base / relative, errno);
  }
  return {};
}

Result<void> create_symlink(const fs::path& target, const fs::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return errno_error("cannot create symlink", link, errno);
  }
  return {};
}

bool is_symlink(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Result<std::string> read_file(const fs::path& path) {
  if (holds_nul(path)) return fail("cannot open a path holding a NUL byte", EINVAL);
  // O_NONBLOCK: opened to be read, a pipe would wait for a writer that may never come (O_NOCTTY:
  // a terminal must not become ours). Anything but a regular file is refused before a read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    // A socket cannot be opened at all: it is refused in the same words as a pipe.
    const int err = errno;
    struct stat st {};
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_a_regular_file(path);
    return errno_error("cannot open", path, err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error("cannot read", path, errno);
  if (S_ISDIR(st.st_mode)) return errno_error("cannot read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return not_a_regular_file(path);
  // Reads wait as usual again (a file on a slow disk or a network share).
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return errno_error("cannot read", path, errno);
  }
  // Read into a buffer of the file's own size: a file of megabytes read through a growing string
  // would be copied several times over.
  std::string content;
  if (st.st_size > 0) content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  // Once the buffer is full, a small read shows the end (or that the file grew meanwhile).
  std::array<char, 65536> more;
  for (;;) {
    const bool full = have == content.size();
    const ssize_t n = full ? ::read(fd.get(), more.data(), more.size())
                           : ::read(fd.get(), content.data() + have, content.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error("cannot read", path, errno);
    }
    if (n == 0) break;
    if (full) content.append(more.data(), static_cast<std::size_t>(n));
    have += static_cast<std::size_t>(n);
  }
  content.resize(have);  // the file may have shrunk since
  return content;
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return !holds_nul(path) && fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return !holds_nul(path) && fs::is_regular_file(path, ec);
}

}  // namespace vornic::platform
