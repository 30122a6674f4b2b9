/*
 * Moves files by rename, with an optional test hook that can make a rename fail with a chosen
 * error number. It also copies a plain file durably for when a rename cannot cross file systems.
 * copy_synced writes into a unique temporary name beside the target, so the target is replaced
 * whole by one rename or left as it was. It syncs the data, then the folder, so the rename holds
 * after a crash.
 */
#include "vornic-packs/internal/move_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "platform/filesystem.h"
#include "vornic-packs/internal/journal.h"
#include "vornic-packs/internal/os_error.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

int rename_file(const fs::path& from, const fs::path& to, const RenameFault& fault) {
  // A non-zero code from the hook is returned without touching the disk, e.g. EXDEV to drive the
  // copy path.
  if (int code = fault ? fault(from, to) : 0; code != 0) return code;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> copy_synced(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return os_error_text(errno);
  struct stat st{};
  // A file that is not regular (a pipe, device or folder) is refused with EINVAL.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    return os_error_text(code);
  }
  auto temp = platform::unique_temp_path_beside(to);
  if (!temp) {
    ::close(in);
    return temp.error().message;
  }
  // O_EXCL guarantees a freshly created file; only the permission bits of the source mode are
  // kept.
  const int out = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return os_error_text(code);
  }
  std::optional<std::string> failed;
  std::byte buffer[8192];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = os_error_text(errno);
      break;
    }
    if (n == 0) break;
    if (auto w = platform::write_all(out, std::span<const std::byte>(buffer, static_cast<std::size_t>(n)), *temp); !w) {
      failed = os_error_text(w.error().code);
      break;
    }
  }
  ::close(in);
  // Set again because the process umask may have narrowed the mode given to open.
  if (!failed && ::fchmod(out, st.st_mode & 07777) != 0) failed = os_error_text(errno);
  if (!failed && ::fsync(out) != 0) failed = os_error_text(errno);
  // The output is closed on every path; a close error can report a write that failed late.
  if (::close(out) != 0 && !failed) failed = os_error_text(errno);
  if (!failed && std::rename(temp->c_str(), to.c_str()) != 0) failed = os_error_text(errno);
  if (failed) {
    ::unlink(temp->c_str());
    return failed;
  }
  if (auto synced = sync_folder(to.parent_path()); !synced) return synced.error();
  return std::nullopt;
}

}  // namespace vornic::packs::internal
