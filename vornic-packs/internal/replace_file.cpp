/*
 * Writes new content into a fresh temporary file beside the target, then renames it over the
 * target, so the target changes only after every chunk is written and the file is closed. Each
 * chunk the fill hands over meets the optional fault hook first, then write_all; the first write
 * or close error is kept. A read error from the fill outranks a write error, and any failure
 * removes the temporary file.
 */
#include "vornic-packs/internal/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-packs/internal/os_error.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

tl::expected<void, ReplaceFailure> replace_file(const fs::path& target, const ContentFill& fill,
                                                const WriteFault& write_fault) {
  auto temp = platform::unique_temp_path_beside(target);
  if (!temp) return tl::unexpected(ReplaceFailure{ReplaceFailure::Stage::Create, temp.error().message});
  // O_EXCL with O_NOFOLLOW makes the open fail rather than reuse or follow anything already at the
  // temporary name.
  int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return tl::unexpected(ReplaceFailure{ReplaceFailure::Stage::Create, os_error_text(errno)});
  std::string write_error;
  auto read_error = fill([&](std::span<const std::byte> chunk) {
    if (int fault = write_fault ? write_fault() : 0; fault != 0) {
      write_error = os_error_text(fault);
      return false;
    }
    auto written = platform::write_all(fd, chunk, *temp);
    if (!written) write_error = os_error_text(written.error().code);
    return written.has_value();
  });
  // A close error is kept only when no write failed before it.
  if (::close(fd) != 0 && write_error.empty()) write_error = os_error_text(errno);
  std::error_code ec;
  // A read error is reported as Stage::Read even when a write also failed.
  if (read_error) {
    fs::remove(*temp, ec);
    return tl::unexpected(ReplaceFailure{ReplaceFailure::Stage::Read, *read_error});
  }
  if (!write_error.empty()) {
    fs::remove(*temp, ec);
    return tl::unexpected(ReplaceFailure{ReplaceFailure::Stage::Write, write_error});
  }
  fs::rename(*temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(*temp, ignored);
    return tl::unexpected(ReplaceFailure{ReplaceFailure::Stage::Write, ec.message()});
  }
  return {};
}

}  // namespace vornic::packs::internal
