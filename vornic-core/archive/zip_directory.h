#pragma once
// A ZIP archive's entries as its central directory lists them, so that one entry can be found and
// read on its own: an entry whose local header is damaged costs only itself, where the general
// archive reader gives up on the whole archive when it reaches it.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace vornic::core {

class ZipDirectory {
 public:
  struct Entry {
    std::string name;           // decoded with decode_zip_entry_name, as the general reader's users see it
    bool is_directory = false;  // its name ends in "/"
    bool is_encrypted = false;
    // Its local header is not where the directory says (damaged, cut off): the general reader's
    // text for it, else empty. Such an entry cannot be read by any reader.
    std::string damage;
    bool is_readable() const { return !is_encrypted && damage.empty(); }
  };

  // The directory of the archive at `path`, or none when only the general reader should take the
  // archive: no single-volume directory where its end record says (ZIP64, data before the archive,
  // a directory not read whole), or an entry this reading and that reader could see differently
  // (another compression method, a link, a backslash or NUL in its name, unusual extra fields).
  // In a directory given, every entry that is neither encrypted nor damaged is read here. Fails
  // with the system's text when the file cannot be opened.
  static tl::expected<std::optional<ZipDirectory>, std::string> open(const std::filesystem::path& path);

  ZipDirectory(ZipDirectory&&) noexcept;
  ZipDirectory& operator=(ZipDirectory&&) noexcept;
  ~ZipDirectory();

  // In the order of their data, which is the order the general reader takes them in.
  const std::vector<Entry>& entries() const;

  // The whole data of the readable entry at `index` of entries(), checked once it ends against
  // its declared sizes and CRC-32 as the general reader checks them. Fails with the reason:
  // "Invalid checksum", "ZIP uncompressed data is wrong size (read {n}, expected {m})", the
  // system's text of a failed read, and so on. Reads nothing of any other entry.
  tl::expected<std::string, std::string> read(std::size_t index) const;

 private:
  struct Data;
  explicit ZipDirectory(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

}  // namespace vornic::core
