/*
 * Computes SHA-1, SHA-256 and SHA-512 digests with OpenSSL's EVP interface and returns them as
 * lower-case hex. Hasher keeps one EVP context behind a pointer to a private State, so the header
 * carries no OpenSSL types. Each helper for text, files and descriptors builds a Hasher, feeds it
 * and calls hex() once. Every file read goes through hash_descriptor's loop; hash_opened closes
 * the descriptor for the path-based calls, while sha_hex_fd leaves it open. A file failure is a
 * FileHashError holding the step and errno, which sha_hex_file turns into a message.
 */
#include "vornic-core/sha.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <array>

#include <fmt/format.h>

#include "vornic-core/hex.h"

namespace vornic::core {

// Keeping the context inside State lets the defaulted move operations hand it over with the
// unique_ptr. Only the State that still owns it frees it.
struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {
const EVP_MD* md_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha512: return EVP_sha512();
  }
  return EVP_sha256();
}
}  // namespace

std::size_t digest_hex_length(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1: return 40;
    case DigestKind::Sha256: return 64;
    case DigestKind::Sha512: return 128;
  }
  return 0;
}

// The context is set up for the chosen algorithm at once, so update can be called straight after
// construction.
Hasher::Hasher(DigestKind kind) : kind_(kind), state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(state_->ctx, md_of(kind), nullptr);
}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::span<const std::byte> data) {
  EVP_DigestUpdate(state_->ctx, data.data(), data.size());
}
void Hasher::update(std::string_view data) { EVP_DigestUpdate(state_->ctx, data.data(), data.size()); }

// EVP_MAX_MD_SIZE fits the largest digest. len reports how many bytes the algorithm wrote, e.g. 20
// for SHA-1, which gives 40 hex characters. Finalising spends the context.
std::string Hasher::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, md.data(), &len);
  return hex_encode(std::span(md.data(), len), HexCase::Lower);
}

std::string sha_hex(DigestKind kind, std::string_view data) {
  Hasher h(kind);
  h.update(data);
  return h.hex();
}

namespace {

// The one read loop: from the descriptor's offset to its end; the error is the system's number.
tl::expected<std::string, int> hash_descriptor(DigestKind kind, int fd, std::span<std::byte> buffer) {
  Hasher h(kind);
  while (true) {
    // A zero-byte read is end of file and yields the digest. EINTR means a signal interrupted the
    // read before any data arrived, so the read is retried rather than reported.
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return h.hex();
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    // Only the n bytes this read filled are hashed, not the whole buffer.
    h.update(buffer.first(static_cast<std::size_t>(n)));
  }
}

}  // namespace

std::string FileHashError::reason() const { return std::system_category().message(error_number); }

std::string FileHashError::text(const std::filesystem::path& path) const {
  return fmt::format("{} {}", step == Step::Read ? "cannot read" : "cannot open", path.string());
}

namespace {

// Shared tail of hash_file and hash_plain_file. It takes over fd and closes it after the read
// loop, whether the loop succeeded or failed.
tl::expected<std::string, FileHashError> hash_opened(DigestKind kind, int fd) {
  // Read-ahead grows for a file read front to back; harmless when the advice is not taken.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // 1 << 16 gives a 64 KiB stack buffer that is reused for every read of this file.
  std::array<std::byte, 1 << 16> buf;
  auto digest = hash_descriptor(kind, fd, buf);
  ::close(fd);
  if (!digest) return tl::unexpected(FileHashError{FileHashError::Step::Read, digest.error()});
  return std::move(*digest);
}

}  // namespace

tl::expected<std::string, FileHashError> hash_file(DigestKind kind, const std::filesystem::path& path) {
  // Unlike hash_plain_file, this follows a symbolic link. An open failure keeps errno, e.g. ENOENT
  // for a missing file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(FileHashError{FileHashError::Step::Open, errno});
  return hash_opened(kind, fd);
}

tl::expected<std::string, FileHashError> hash_plain_file(DigestKind kind, const std::filesystem::path& path) {
  // O_NONBLOCK: a pipe must not hold the open until a writer comes; it is refused just after.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // ELOOP: the last component is a link. ENXIO: a socket, which has nothing to open.
    const bool not_plain = errno == ELOOP || errno == ENXIO;
    return tl::unexpected(FileHashError{not_plain ? FileHashError::Step::NotPlainFile : FileHashError::Step::Open, errno});
  }
  struct stat st {};
  // fstat runs on the descriptor already opened, so the check and the read concern the same file.
  // A folder, device or FIFO that got through the open is closed and refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return tl::unexpected(FileHashError{FileHashError::Step::NotPlainFile, 0});
  }
  return hash_opened(kind, fd);
}

tl::expected<bool, FileHashError> verify_file_digest(DigestKind kind, const std::filesystem::path& path,
                                                     std::string_view expected) {
  // map passes a FileHashError through untouched and turns a digest into a bool. So only a failed
  // open or read is an error, and a mismatch is false.
  return hash_file(kind, path).map([&](const std::string& actual) { return digest_equals(actual, expected); });
}

Result<std::string> sha_hex_file(DigestKind kind, const std::filesystem::path& path) {
  auto digest = hash_file(kind, path);
  if (digest) return std::move(*digest);
  return fail(ErrorKind::Io, digest.error().text(path));
}

Result<std::string> sha_hex_fd(DigestKind kind, int fd, std::span<std::byte> buffer, std::string_view name) {
  // Reads from the descriptor's current offset with the caller's buffer and, unlike hash_opened,
  // never closes fd.
  auto digest = hash_descriptor(kind, fd, buffer);
  if (!digest) return fail(ErrorKind::Io, fmt::format("cannot read {}", name));
  return std::move(*digest);
}

// Length is compared first, so digests of different kinds, e.g. 40 against 64 characters, are
// unequal without a scan. Only A to Z are folded.
bool digest_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Both cases of hex letters pass. Any sign, space or prefix such as "0x" makes the text fail, as
// does any length other than `length`.
bool is_hex_digest(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace vornic::core
