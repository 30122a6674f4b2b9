/*
 * Checks a file's SHA-1 against an expected hex digest. The file is streamed through Hasher in 64
 * KiB reads. Open and read failures become HashError's Io kind, holding the path and the system's
 * message.
 */
#include "vornic-core/sha1_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "vornic-core/sha.h"

namespace vornic::core {

std::string HashError::text() const {
  if (kind == Kind::Io) return fmt::format("IO error: {}", io);
  return fmt::format("SHA1 mismatch: expected {}, got {}", expected, got);
}

tl::expected<bool, HashError> verify_file_sha1(const std::filesystem::path& path, std::string_view expected) {
  auto io_error = [&](int err) {
    return tl::unexpected(HashError{HashError::Kind::Io,
                                    fmt::format("{}: {}", path.string(), std::system_category().message(err)),
                                    {}, {}});
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  Hasher hasher(DigestKind::Sha1);
  std::array<std::byte, 1 << 16> buffer;
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // An interrupted read is retried. Any other failure closes the descriptor before the error is
    // returned.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return io_error(err);
    }
    if (n == 0) break;
    hasher.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  // A mismatch comes back as false, so this function never builds a Sha1Mismatch error itself.
  return digest_equals(hasher.hex(), expected);
}

}  // namespace vornic::core
