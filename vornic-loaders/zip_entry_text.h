#pragma once
// Reading a few named text entries out of a ZIP archive (an installer JAR) without unpacking it.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vornic::loaders {

// Why the archive itself could not be read.
struct ZipOpenError {
  enum class Stage { OpenFile, ReadArchive };
  Stage stage = Stage::OpenFile;
  std::string message;  // the operating system's or the ZIP reader's text
};

// One requested entry. Not found also covers an entry that cannot be opened (encrypted).
struct ZipEntryText {
  bool found = false;
  std::optional<std::string> read_error;  // damaged data, CRC mismatch, text not UTF-8
  std::string text;
};

// For each name, the first entry of exactly that name at the archive root (case-sensitive; a
// name in a subfolder does not count), read whole and checked to be UTF-8 text. Other entries
// are skipped without being decompressed.
tl::expected<std::vector<ZipEntryText>, ZipOpenError> read_zip_entry_texts(
    const std::filesystem::path& archive, std::span<const std::string_view> names);

}  // namespace vornic::loaders
