#include "vornic-packs/override_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/filesystem.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

// Creates root/relative component by component, refusing a symbolic link on the way.
tl::expected<void, OverrideWriteFailure> make_dirs(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    if (platform::is_symlink(at)) {
      return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::CreateDirectory, at,
                                                 "refusing to write through a symbolic link"});
    }
    std::error_code ec;
    if (fs::is_directory(at, ec)) continue;
    fs::create_directory(at, ec);
    if (ec) return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::CreateDirectory, at, ec.message()});
  }
  return {};
}

}  // namespace

tl::expected<void, OverrideWriteFailure> InstanceOverrideWriter::make_directory(const fs::path& relative) {
  return make_dirs(root_, relative);
}

tl::expected<bool, OverrideWriteFailure> InstanceOverrideWriter::write_file(const fs::path& relative,
                                                                            const OverrideContent& content) {
  if (auto dirs = make_dirs(root_, relative.parent_path()); !dirs) return tl::unexpected(dirs.error());
  fs::path target = root_ / relative;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::CreateFile, target, os_error(errno)});
  }
  std::string write_error;
  auto read = content([&](std::span<const std::byte> chunk) {
    const std::byte* p = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_error = os_error(errno);
        return false;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  });
  if (::close(fd) != 0 && write_error.empty()) write_error = os_error(errno);
  if (!read) write_error = read.error();
  if (!write_error.empty()) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, target, write_error});
  }
  return true;
}

}  // namespace vornic::packs
