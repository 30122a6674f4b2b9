#include "src/config/internal/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quenvar::config_internal {

std::vector<fs::directory_entry> list_dir_sorted(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return entries;
}

TextResult<std::string> read_file(const fs::path& path) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text_error(std::error_code(errno, std::generic_category()).message());
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return text_error(std::error_code(err, std::generic_category()).message());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

TextResult<void> write_file_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  static std::atomic<unsigned> counter{0};
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return text_error(errno_text());
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  std::string error = ok ? "" : errno_text();
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno_text();
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno_text();
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return text_error(error);
  }
  // Make the rename itself durable; a failure here leaves a complete file, so it is not reported.
  fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int dir_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

TextResult<void> remove_tree(const fs::path& path) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  std::error_code ec;
  // std::filesystem::remove_all removes a symbolic link itself and never descends through one.
  fs::remove_all(path, ec);
  if (ec) return text_error(ec.message());
  return {};
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::is_regular_file(path, ec);
}

bool exists(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::exists(path, ec);
}

bool has_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

bool is_strictly_inside(const fs::path& outer, const fs::path& inner) {
  fs::path a = outer.lexically_normal();
  fs::path b = inner.lexically_normal();
  auto ai = a.begin();
  auto bi = b.begin();
  for (; ai != a.end(); ++ai, ++bi) {
    if (ai->empty() && std::next(ai) == a.end()) break;  // trailing separator of `outer`
    if (bi == b.end() || *ai != *bi) return false;
  }
  for (; bi != b.end(); ++bi) {
    if (bi->empty() || *bi == ".") continue;
    if (*bi == "..") return false;
    return true;
  }
  return false;
}

namespace {

// Length of the valid UTF-8 sequence at the front of `s`, or the negated length of the maximal
// invalid prefix (at least 1) that one U+FFFD replaces.
int utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  int length;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    unsigned char b = byte(i);
    unsigned char low = i == 1 ? lo : 0x80;
    unsigned char high = i == 1 ? hi : 0xBF;
    if (b < low || b > high) return -i;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    int n = utf8_sequence(text);
    if (n < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    int n = utf8_sequence(text);
    if (n > 0) {
      out.append(text.substr(0, static_cast<std::size_t>(n)));
    } else {
      out.append("\xEF\xBF\xBD");
      n = -n;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return out;
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace quenvar::config_internal
