#pragma once
// Writes small ZIP archives for tests (installer JARs, client JARs), entry by entry.

#include <filesystem>
#include <string>
#include <vector>

namespace vornic::fakes {

struct ZipEntry {
  std::string name;     // a name ending in "/" is a folder
  std::string content;
  bool stored = false;  // written without compression
};

// Throws std::runtime_error when the archive cannot be written.
// With `encrypted`, every entry is encrypted (ZipCrypto) with a password no reader knows.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool encrypted = false);

// Names and contents of the file entries of an archive, in archive order (folders with empty
// content). Throws std::runtime_error when it cannot be read.
std::vector<ZipEntry> read_zip(const std::filesystem::path& path);

}  // namespace vornic::fakes
