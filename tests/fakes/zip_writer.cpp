#include "tests/fakes/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace vornic::fakes {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool encrypted) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(a.get());
  if (encrypted) {
    archive_write_set_format_option(a.get(), "zip", "encryption", "zipcrypt");
    archive_write_set_passphrase(a.get(), "not known to readers");
  }
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot create " + path.string());
  }
  for (const ZipEntry& e : entries) {
    if (e.stored) {
      archive_write_zip_set_compression_store(a.get());
    } else {
      archive_write_zip_set_compression_deflate(a.get());
    }
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    const bool is_dir = !e.name.empty() && e.name.back() == '/';
    archive_entry_set_filetype(entry.get(), is_dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), is_dir ? 0755 : 0644);
    archive_entry_set_size(entry.get(), is_dir ? 0 : static_cast<la_int64_t>(e.content.size()));
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
    if (!is_dir && !e.content.empty() &&
        archive_write_data(a.get(), e.content.data(), e.content.size()) != static_cast<la_ssize_t>(e.content.size())) {
      throw std::runtime_error(archive_error_string(a.get()));
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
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

}  // namespace vornic::fakes
