#pragma once
// The SHA-1 file check of the game-file installer and loaders, and its error.

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vornic::core {

// Shown as "IO error: {io}" or "SHA1 mismatch: expected {expected}, got {got}".
struct HashError {
  enum class Kind { Io, Sha1Mismatch };
  Kind kind = Kind::Io;
  std::string io;        // Io: the operating system's text
  std::string expected;  // Sha1Mismatch
  std::string got;       // Sha1Mismatch: the computed lower-case digest

  std::string text() const;
};

// Whether the file's SHA-1 equals `expected` (same length, ASCII case ignored). A mismatch is
// false, not an error; only a file that cannot be read (a missing one included) is an Io error.
// The file is never changed.
tl::expected<bool, HashError> verify_file_sha1(const std::filesystem::path& path, std::string_view expected);

}  // namespace vornic::core
