/*
 * Builds test archives in memory. ZIP files are written field by field, little-endian, with each
 * header value open to override; entry data is compressed through zlib or a libarchive filter and
 * may be encrypted with the traditional PKWARE cipher. build_zip writes each local header with its
 * data, collects the central records, then appends them and the end records. write_zip maps plain
 * ZipEntry values onto ZipItem fields for build_zip, read_zip reads archives back through
 * libarchive, and build_tar_gz has libarchive write a gzip-compressed tar into a string.
 */
#include "tests/fakes/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace vornic::fakes {
namespace {

// Appends the low 16 bits of v, low byte first, as every ZIP field is little-endian; put32 and
// put64 build on it. For example, put32 of 0x04034b50 gives the bytes 50 4b 03 04.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Window bits of -15 make zlib write raw deflate data without its header and checksum, the form
// ZIP stores. deflateBound sizes the output so one Z_FINISH call holds everything, and total_out
// then trims it.
std::string raw_deflate(std::string_view data, int level = Z_BEST_SPEED) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A bare compressed stream through libarchive's "raw" format and one of its filters.
std::string filtered(std::string_view data, int (*add_filter)(archive*)) {
  archive* a = archive_write_new();
  add_filter(a);
  archive_write_set_format_raw(a);
  std::vector<char> buffer(data.size() + 65536);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  // The raw format takes a single entry and writes only its data through the filter, with no
  // archive headers.
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

std::string compress(ZipMethod method, std::string_view data) {
  switch (method) {
    case ZipMethod::Stored: return std::string(data);
    case ZipMethod::Deflate: return raw_deflate(data);
    case ZipMethod::Bzip2: return filtered(data, archive_write_add_filter_bzip2);
    case ZipMethod::Zstd: return filtered(data, archive_write_add_filter_zstd);
    case ZipMethod::Xz: return filtered(data, archive_write_add_filter_xz);
  }
  return std::string(data);
}

// The traditional PKWARE cipher: three keys that the password and then every plain byte move on.
class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password) {
    for (char c : password) update(static_cast<std::uint8_t>(c));
  }
  std::string encrypt(std::string_view plain) {
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
      const auto byte = static_cast<std::uint8_t>(c);
      // Each key stream byte comes from the low 16 bits of the third key. The keys then move on
      // with the plain byte, not the cipher byte, so a reader must update with the bytes it
      // recovers.
      const std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
      out.push_back(static_cast<char>(byte ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8)));
      update(byte);
    }
    return out;
  }

 private:
  // One step of the CRC-32 table without zlib's inversion before and after.
  static std::uint32_t crc_step(std::uint32_t crc, std::uint8_t byte) {
    return static_cast<std::uint32_t>(~crc32(static_cast<uLong>(~crc), &byte, 1));
  }
  void update(std::uint8_t byte) {
    keys_[0] = crc_step(keys_[0], byte);
    // The second key takes in the low byte of the first, then steps as a linear congruential
    // generator; unsigned arithmetic wraps modulo 2^32.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = crc_step(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
  }
  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

}  // namespace

std::string build_zip(const std::vector<ZipItem>& entries, const ZipShape& shape) {
  std::string out, central;
  std::vector<std::string> central_records;
  for (const auto& e : entries) {
    std::string packed = e.packed.value_or(compress(e.method, e.data));
    const auto crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    // The 12-byte header is encrypted together with the data, so packed_size, taken after this,
    // counts it.
    if (e.password) {
      // A 12-byte header goes first. A reader tests its password against the last byte: the CRC-32's
      // high byte, or the modification time's (zero here) when a descriptor follows the data.
      std::string header(11, 'q');
      header.push_back(static_cast<char>(e.data_descriptor ? 0 : crc >> 24));
      packed = ZipCrypto(*e.password).encrypt(header + packed);
    }
    const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    // Bit 11 marks UTF-8 names, bit 0 encryption and bit 3 a trailing descriptor; encrypted_flag
    // can set bit 0 with no encryption done.
    const std::uint16_t flags = (e.utf8_flag ? 0x800 : 0) | (e.encrypted_flag || e.password ? 1 : 0) |
                                (e.data_descriptor ? 0x8 : 0);
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint16_t method = static_cast<std::uint16_t>(e.method);
    // The version needed to extract: 20 for stored or deflated entries, 63 for the other methods.
    const std::uint16_t version = e.method == ZipMethod::Stored || e.method == ZipMethod::Deflate ? 20 : 63;
    std::string extra;
    if (e.unicode_path) {
      // Field id 0x7075 with a length of 5 plus the path: one version byte, the CRC-32 of the
      // stored name so a reader can check the field still matches it, then the path.
      put16(extra, 0x7075); put16(extra, static_cast<std::uint32_t>(5 + e.unicode_path->size()));
      extra.push_back(1);
      put32(extra, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(e.name.data()), static_cast<uInt>(e.name.size()))));
      extra += *e.unicode_path;
    }
    extra += e.extra;
    const auto packed_size = static_cast<std::uint32_t>(packed.size());
    put32(out, e.damaged_local_header ? 0x58585858 : 0x04034b50); put16(out, version); put16(out, flags); put16(out, method);
    // The modification time is zero. With a descriptor, the local CRC-32 and sizes are zero, and
    // local_crc and local_packed_size then have no effect.
    put16(out, 0); put16(out, 0x21); put32(out, e.data_descriptor ? 0 : e.local_crc.value_or(crc));
    put32(out, e.data_descriptor ? 0 : e.local_packed_size.value_or(packed_size));
    put32(out, e.data_descriptor ? 0 : size); put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, static_cast<std::uint32_t>(extra.size()));
    out += e.name;
    out += extra;
    out += packed;
    if (e.data_descriptor) {
      put32(out, 0x08074b50); put32(out, crc); put32(out, packed_size); put32(out, size);
    }
    // A Unix mode goes in the high 16 bits, e.g. 0100644 becomes 0x81A40000. Otherwise the DOS
    // attributes fill the low bits, or 0 when absent.
    const std::uint32_t attributes = e.unix_mode ? *e.unix_mode << 16 : e.dos_attributes.value_or(0);
    std::string& record = central_records.emplace_back();
    // A high byte of 3 in "version made by" tells readers the attributes hold a Unix mode.
    put32(record, 0x02014b50); put16(record, e.unix_mode ? (3 << 8) | version : version);
    put16(record, version); put16(record, flags); put16(record, method); put16(record, 0);
    put16(record, 0x21); put32(record, crc); put32(record, packed_size);
    put32(record, size); put16(record, static_cast<std::uint32_t>(e.name.size()));
    put16(record, static_cast<std::uint32_t>(extra.size()));
    put16(record, 0); put16(record, 0); put16(record, 0);
    put32(record, attributes); put32(record, offset);
    record += e.name;
    record += extra;
  }
  // Only the central directory is reordered. The local entries stay in input order, and each
  // record keeps its own offset.
  if (shape.central_reversed) std::reverse(central_records.begin(), central_records.end());
  for (const auto& record : central_records) central += record;
  const std::uint64_t central_offset = out.size();
  out += central;
  // Only the entry count triggers ZIP64; sizes and offsets stay 32-bit in every record.
  const bool zip64 = entries.size() > 0xFFFF;
  if (zip64) {
    const std::uint64_t record_offset = out.size();
    // The record size 44 counts the bytes after the signature and this size field. Version 45 is
    // the one ZIP64 needs, and both disk numbers are 0.
    put32(out, 0x06064b50); put64(out, 44); put16(out, 45); put16(out, 45); put32(out, 0); put32(out, 0);
    put64(out, entries.size()); put64(out, entries.size()); put64(out, central.size()); put64(out, central_offset);
    put32(out, 0x07064b50); put32(out, 0); put64(out, record_offset); put32(out, 1);
  }
  // 0xFFFF in the end record's counts sends readers to the ZIP64 record for the real count.
  const std::uint32_t count16 = zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size());
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, count16); put16(out, count16);
  put32(out, static_cast<std::uint32_t>(central.size())); put32(out, static_cast<std::uint32_t>(central_offset));
  put16(out, static_cast<std::uint32_t>(shape.comment.size()));
  out += shape.comment;
  // The prefix is added last, so every stored offset is off by its length.
  return shape.before + out;
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool encrypted) {
  std::vector<ZipItem> items;
  items.reserve(entries.size());
  for (const ZipEntry& e : entries) {
    // A name ending in "/" is a folder. It gets only a mode, keeping empty data, the stored method
    // and no descriptor.
    const bool folder = !e.name.empty() && e.name.back() == '/';
    ZipItem& item = items.emplace_back();
    item.name = e.name;
    // An extended timestamp that gives no time and a Unix owner (root), as archiving tools add them.
    item.extra = std::string{'U', 'T', 1, 0, 0, 'u', 'x', 11, 0, 1, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    if (folder) {
      item.unix_mode = 040755;
      continue;
    }
    item.data = e.content;
    if (!e.stored) {
      // At zlib's default level, as archiving tools deflate.
      item.method = ZipMethod::Deflate;
      // Packed ahead of time because compress would use zlib's fastest level.
      item.packed = raw_deflate(e.content, Z_DEFAULT_COMPRESSION);
    }
    item.unix_mode = 0100644;
    item.data_descriptor = true;
    // Empty files stay unencrypted, so only entries with content carry the cipher header.
    if (encrypted && !e.content.empty()) item.password = "not known to readers";
  }
  const std::string bytes = build_zip(items);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    throw std::runtime_error("cannot open " + path.string());
  }
  std::vector<ZipEntry> out;
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  // The loop stops at anything but ARCHIVE_OK, so a warning then throws below just as an error
  // does.
  while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    ZipEntry e;
    e.name = archive_entry_pathname(entry);
    char buffer[8192];
    la_ssize_t n = 0;
    while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) e.content.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) throw std::runtime_error(archive_error_string(a.get()));
    out.push_back(std::move(e));
  }
  if (status != ARCHIVE_EOF) throw std::runtime_error(archive_error_string(a.get()));
  return out;
}

std::string build_tar_gz(const std::vector<TarItem>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  std::string out;
  // Output goes to a write callback that appends each block to out; no open or close callbacks are
  // given.
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* client, const void* data, std::size_t size) -> la_ssize_t {
        static_cast<std::string*>(client)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& item : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.mode);
    switch (item.kind) {
      case TarItem::Kind::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        break;
      case TarItem::Kind::Directory: archive_entry_set_filetype(e, AE_IFDIR); break;
      case TarItem::Kind::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.link.c_str());
        break;
      // A hard link is written as a regular file entry naming its target, with no size set, so it
      // carries no data.
      case TarItem::Kind::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, item.link.c_str());
        break;
      case TarItem::Kind::Fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
    }
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (!item.data.empty()) archive_write_data(a, item.data.data(), item.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::span<const std::byte> as_byte_span(std::string_view bytes) {
  return std::as_bytes(std::span<const char>(bytes.data(), bytes.size()));
}

std::vector<std::string> list_tree(const std::filesystem::path& root) {
  std::vector<std::string> out;
  // The iterator does not follow directory links, so linked folders are listed but not entered.
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string line = it->path().lexically_relative(root).generic_string();
    // Checked first because is_directory follows links: a link to a folder is shown with its
    // target, not a slash.
    if (it->is_symlink()) {
      line += " -> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      line += "/";
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<std::string, std::string>> zips_with_a_nul_in_a_name() {
  // Three placeholder bytes, as many as the NUL bytes that replace them, so no size or offset in
  // the archive changes.
  const std::string clean = "aXXXb.txt";
  const std::string archive = build_zip({{.name = "first.txt", .data = "f"}, {.name = clean, .data = "1"}});
  // The local header precedes the central directory, so the first match is the local copy of the
  // name and the next match is the central one.
  const std::size_t local = archive.find(clean);
  const std::size_t central = archive.find(clean, local + 1);
  const auto with_nul_at = [&](std::initializer_list<std::size_t> at) {
    std::string bytes = archive;
    // Overwrites the three bytes after "a" at each given copy of the name.
    for (std::size_t name : at) bytes.replace(name + 1, 3, std::string(3, '\0'));
    return bytes;
  };
  return {{"both headers", with_nul_at({local, central})},
          {"local header only", with_nul_at({local})},
          {"central directory only", with_nul_at({central})}};
}

}  // namespace vornic::fakes
