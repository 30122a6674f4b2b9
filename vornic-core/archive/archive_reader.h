#pragma once
// Reading a ZIP archive from disk entry by entry through the general archive reader, for the
// users that take entries one after the other (natives, installer texts, pack contents). Each user
// gives the rule its entry names follow; the extractions of zip_extract.h and runtime_extract.h
// keep their own fast paths over the same reader.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vornic::core {

// Turns the bytes an entry's name is stored as (whatever the process locale; a NUL among them, or
// a name stored decomposed, arrives as stored) into the user's name for it, or refuses it with the
// text the user reports.
using EntryNameRule = std::function<tl::expected<std::string, std::string>(std::string_view stored)>;

// The stored bytes, unchanged.
tl::expected<std::string, std::string> entry_name_as_stored(std::string_view stored);

struct ArchiveEntry {
  enum class Type { File, Directory, Link, Other };
  std::string name;  // as the name rule made it
  Type type = Type::File;
  bool is_encrypted = false;  // its data cannot be read
  std::optional<std::uint64_t> declared_size;
  // A symbolic link's target: the bytes a ZIP stores as the link's data, which read() does not
  // hand on. Empty for other entries.
  std::string link_target;
  // The reader took the header with a warning (this text); the entry is given all the same.
  std::optional<std::string> warning;
};

class ArchiveReader {
 public:
  enum class Stage { OpenFile, ReadArchive };
  struct OpenError {
    Stage stage = Stage::OpenFile;
    std::string detail;  // OpenFile: the system's text; ReadArchive: the reader's
  };

  static tl::expected<ArchiveReader, OpenError> open_zip(const std::filesystem::path& path, EntryNameRule name_rule);

  ArchiveReader(ArchiveReader&&) noexcept;
  ArchiveReader& operator=(ArchiveReader&&) noexcept;
  ~ArchiveReader();

  // The next entry, none at the end. Fails with the reader's text when a header cannot be read,
  // or with the name rule's text when it refuses the name.
  tl::expected<std::optional<ArchiveEntry>, std::string> next();

  // Hands the current entry's data to `take` block by block (false stops early, without an
  // error). Fails with the reader's text when the data cannot be read or fails its check at the
  // end (such as "ZIP bad CRC: 0x... should be 0x..."); the block that failed is not handed on.
  // An entry of no data, which the reader itself leaves unchecked, is checked against the
  // directory: "ZIP uncompressed data is wrong size (read 0, expected {n})" when it declares a
  // size, "Invalid checksum" when it declares a CRC-32 other than zero.
  std::optional<std::string> read(const std::function<bool(std::span<const std::byte>)>& take);

 private:
  struct State;
  explicit ArchiveReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vornic::core
