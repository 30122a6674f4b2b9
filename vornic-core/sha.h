#pragma once
// SHA-1/256/512 digests as lower-case hex, streaming or in one call.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "vornic-core/error.h"

namespace vornic::core {

enum class DigestKind { Sha1, Sha256, Sha512 };

std::size_t digest_hex_length(DigestKind kind);  // 40, 64, 128

// Incremental hasher: update with every chunk, then hex() once.
class Hasher {
 public:
  explicit Hasher(DigestKind kind);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;

  void update(std::span<const std::byte> data);
  void update(std::string_view data);
  std::string hex();  // lower-case; the hasher is spent afterwards
  DigestKind kind() const { return kind_; }

 private:
  DigestKind kind_;
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha_hex(DigestKind kind, std::string_view data);

// Why a file on disk could not be hashed: the step and the system's error number, so each caller
// words it its own way.
struct FileHashError {
  enum class Step {
    Open,
    NotPlainFile,  // hash_plain_file only: a link, a folder or any other non-regular file
    Read,
  };
  Step step = Step::Open;
  int error_number = 0;
  std::string reason() const;  // the system's text for `error_number`
  // "cannot open {path}" or "cannot read {path}": sha_hex_file's wording, for callers that
  // pass it on in their own texts.
  std::string text(const std::filesystem::path& path) const;
};

// A file's digest comes in two meanings; every digest of a file on disk goes through one of them
// and one read loop.
// The file at `path`, a symbolic link followed: streamed front to back in large reads.
tl::expected<std::string, FileHashError> hash_file(DigestKind kind, const std::filesystem::path& path);
// Only a plain file: a symbolic link at `path` (never followed), a folder, a pipe or a device is
// refused as NotPlainFile. The link check and the read are one step, on the descriptor opened with
// O_NOFOLLOW, so a link swapped in after a check is never read through.
tl::expected<std::string, FileHashError> hash_plain_file(DigestKind kind, const std::filesystem::path& path);

// The one check of a file against a published digest: whether hash_file's digest equals
// `expected` (ASCII case ignored; callers trim what they were given). A mismatch is false, not an
// error; only a file that cannot be read (a missing one included) is. The file is never changed.
tl::expected<bool, FileHashError> verify_file_digest(DigestKind kind, const std::filesystem::path& path,
                                                     std::string_view expected);

// hash_file with FileHashError::text as an Io error.
Result<std::string> sha_hex_file(DigestKind kind, const std::filesystem::path& path);
// Hashes an open file from its current offset to its end in large sequential reads through
// `buffer` (a caller that hashes many files reuses one). `name` only names the file in the Io
// error ("cannot read {name}"). The descriptor stays open.
Result<std::string> sha_hex_fd(DigestKind kind, int fd, std::span<std::byte> buffer, std::string_view name);

// Digest texts compare ignoring ASCII case, as services publish either.
bool digest_equals(std::string_view a, std::string_view b);
// True when `text` is exactly `length` hex digits.
bool is_hex_digest(std::string_view text, std::size_t length);

}  // namespace vornic::core
