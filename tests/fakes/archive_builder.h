#pragma once
// The one place tests write archives: ZIPs built byte by byte, so a test can store any name bytes,
// flag, size or CRC-32 it needs; whole well-formed ZIPs (installer and client JARs, packs) entry by
// entry on top of that; tar.gz files through libarchive. Also reads back the ZIPs the code under
// test writes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornic::fakes {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Bzip2 = 12, Zstd = 93, Xz = 95 };

struct ZipItem {
  std::string name{};  // raw bytes as stored
  std::string data{};
  ZipMethod method = ZipMethod::Stored;
  bool utf8_flag = false;
  std::optional<std::uint32_t> declared_size{};  // stored instead of the true size
  std::optional<std::uint32_t> crc{};          // stored instead of the true CRC-32
  std::optional<std::uint32_t> unix_mode{};      // e.g. 0120777 marks a symbolic link
  bool encrypted_flag = false;
  std::optional<std::uint32_t> dos_attributes{};  // e.g. 0x10 marks a folder
  // The CRC-32 and sizes follow the data in a descriptor; the local header leaves them zero.
  bool data_descriptor = false;
  std::optional<std::string> packed{};  // stored instead of the compressed data
  std::optional<std::string> unicode_path{};  // an Info-ZIP Unicode path extra field
  std::string extra{};  // further extra field bytes, as given (local and central)
  bool damaged_local_header = false;  // the local header's signature is overwritten
  std::optional<std::uint32_t> local_crc{};          // in the local header only
  std::optional<std::uint32_t> local_packed_size{};  // in the local header only
  // The packed data encrypted with this password (the traditional PKWARE cipher, "ZipCrypto").
  std::optional<std::string> password{};
};

// How the archive around the entries is laid out.
struct ZipShape {
  bool central_reversed = false;  // the central directory lists the entries last to first
  std::string before{};           // bytes before the archive (offsets not adjusted)
  std::string comment{};          // the archive's comment, after the end record
};

// A whole ZIP archive; a ZIP64 end record is added when there are more than 65535 entries.
std::string build_zip(const std::vector<ZipItem>& entries, const ZipShape& shape = {});

// An archive of "first.txt" ("f") and "a\0\0\0b.txt" ("1"), its second name stored with the NUL
// bytes in its local header, its central directory entry or both: one archive per case, named.
std::vector<std::pair<std::string, std::string>> zips_with_a_nul_in_a_name();

// One entry of a well-formed archive as a JAR or pack tool writes it: a Unix file (0644), its
// CRC-32 and sizes in a descriptor after its data, or, for a name ending in "/", a folder (0755).
struct ZipEntry {
  std::string name;     // a name ending in "/" is a folder
  std::string content;
  bool stored = false;  // written without compression (a file is deflated otherwise)
};

// Writes `entries` at `path`, whose folder must exist; throws std::runtime_error when the file
// cannot be written. With `encrypted`, every file with content is encrypted (ZipCrypto) with a
// password no reader knows.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool encrypted = false);

// Names and contents of the entries of an archive, in archive order (folders with empty content),
// as libarchive reads them. Throws std::runtime_error when it cannot be read.
std::vector<ZipEntry> read_zip(const std::filesystem::path& path);

struct TarItem {
  enum class Kind { File, Directory, Symlink, Hardlink, Fifo };
  std::string name{};
  Kind kind = Kind::File;
  std::string data{};    // file content
  std::uint32_t mode = 0644;
  std::string link{};    // link target
};

std::string build_tar_gz(const std::vector<TarItem>& entries);

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::span<const std::byte> as_byte_span(std::string_view bytes);

// Every path below `root` (relative, "/"-joined, sorted), directories marked with a trailing "/"
// and links with " -> target".
std::vector<std::string> list_tree(const std::filesystem::path& root);

}  // namespace vornic::fakes
