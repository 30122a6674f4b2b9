#pragma once
// Reading a pack archive (ZIP) entry by entry with the names as stored, decoded the launcher's
// way. Only this library includes it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "vornic-core/archive/archive_reader.h"

namespace vornic::packs::internal {

struct PackEntry {
  std::string name;  // decoded, backslashes turned into "/"
  bool is_directory = false;
  bool is_link = false;  // a symbolic or hard link: its "content" names another place
  bool is_encrypted = false;  // its bytes cannot be read
  std::uint64_t declared_size = 0;
};

class PackArchive {
 public:
  using Stage = core::ArchiveReader::Stage;
  using OpenError = core::ArchiveReader::OpenError;

  static tl::expected<PackArchive, OpenError> open(const std::filesystem::path& path);

  // The next entry, none at the end, or the reader's error text.
  tl::expected<std::optional<PackEntry>, std::string> next();
  // Hands the current entry's bytes to `take` (false stops); yields the reader's error text. A
  // symbolic link's bytes are its target, as the plain ZIP extraction writes a link: a file
  // holding that text.
  std::optional<std::string> read(const std::function<bool(std::span<const std::byte>)>& take);

 private:
  explicit PackArchive(core::ArchiveReader reader) : reader_(std::move(reader)) {}
  core::ArchiveReader reader_;
  std::optional<std::string> link_target_;  // the current entry's, when it is a symbolic link
};

}  // namespace vornic::packs::internal
