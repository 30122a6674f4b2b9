/*
 * Carries out the updater's file operations on the real disk with POSIX calls, turning each
 * failing call into an unexpected value that holds strerror's text for errno. Most operations are
 * a single system call. copy builds the target through a temporary file beside it, filled by
 * copy_contents and write_all, then renamed over the target so the target changes in one step.
 */
#include "src/updates/updater_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/filesystem.h"

namespace quenvar::updates {
namespace fs = std::filesystem;

namespace {

tl::unexpected<std::string> errno_text(int err) { return tl::unexpected(std::string(std::strerror(err))); }

// Loops because write may take fewer bytes than asked. A call cut short by a signal (EINTR) is
// retried; any other error ends the copy.
tl::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<void, std::string> copy_contents(int in, int out) {
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    if (n == 0) return {};
    if (auto r = write_all(out, buffer.data(), static_cast<std::size_t>(n)); !r) return r;
  }
}

}  // namespace

// lstat does not follow a final symbolic link, so the link itself counts.
bool DiskUpdaterFiles::exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

tl::expected<void, std::string> DiskUpdaterFiles::remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return errno_text(errno);
  return {};
}

tl::expected<void, std::string> DiskUpdaterFiles::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_text(errno);
  return {};
}

tl::expected<void, std::string> DiskUpdaterFiles::link(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno_text(errno);
  return {};
}

tl::expected<void, std::string> DiskUpdaterFiles::copy(const fs::path& from, const fs::path& to) {
  auto temp = vornic::platform::unique_temp_path_beside(to);
  if (!temp) return tl::unexpected(temp.error().message);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno_text(errno);
  // O_EXCL fails rather than reuse an existing file. The mode is widened later by fchmod, which,
  // unlike open, ignores the umask.
  int out = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return errno_text(err);
  }
  auto r = copy_contents(in, out);
  if (r && ::fchmod(out, 0755) != 0) r = errno_text(errno);
  if (r && ::fsync(out) != 0) r = errno_text(errno);
  ::close(in);
  // A close error is reported only when no earlier step failed.
  if (::close(out) != 0 && r) r = errno_text(errno);
  if (r && ::rename(temp->c_str(), to.c_str()) != 0) r = errno_text(errno);
  // Any failure after the temporary file was made removes it, a failed rename included.
  if (!r) ::unlink(temp->c_str());
  return r;
}

}  // namespace quenvar::updates
