#include "vornic-packs/internal/pack_archive.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "vornic-core/zip_entry_name.h"

namespace vornic::packs::internal {

namespace {

// Names flagged UTF-8 then arrive whole whatever the process locale; others as stored bytes.
class Utf8Names {
 public:
  Utf8Names() : own_(newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (own_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(own_);
  }
  ~Utf8Names() {
    if (own_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(own_);
  }

 private:
  locale_t own_;
  locale_t previous_ = nullptr;
};

std::string error_text(archive* a) {
  const char* text = archive_error_string(a);
  return text == nullptr || *text == '\0' ? std::string("unknown archive error") : std::string(text);
}

}  // namespace

tl::expected<PackArchive, PackArchive::OpenError> PackArchive::open(const std::filesystem::path& path) {
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return tl::unexpected(OpenError{Stage::OpenFile, std::strerror(errno)});
  }
  PackArchive out;
  out.handle_.reset(archive_read_new());
  archive* a = out.handle_.get();
  archive_read_support_format_zip_seekable(a);
  if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return tl::unexpected(OpenError{Stage::ReadArchive, error_text(a)});
  }
  return out;
}

tl::expected<std::optional<PackEntry>, std::string> PackArchive::next() {
  Utf8Names names;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(handle_.get(), &entry);
  if (r == ARCHIVE_EOF) return std::optional<PackEntry>();
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return tl::unexpected(error_text(handle_.get()));
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  PackEntry e;
  e.name = core::decode_zip_entry_name(raw == nullptr ? "" : raw);
  std::replace(e.name.begin(), e.name.end(), '\\', '/');
  e.is_directory = archive_entry_filetype(entry) == AE_IFDIR || e.name.ends_with("/");
  e.is_link = archive_entry_filetype(entry) == AE_IFLNK || archive_entry_hardlink(entry) != nullptr;
  e.is_encrypted = archive_entry_is_encrypted(entry) != 0;
  e.declared_size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  return std::optional<PackEntry>(std::move(e));
}

std::optional<std::string> PackArchive::read(const std::function<bool(std::span<const std::byte>)>& take) {
  for (;;) {
    const void* data = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(handle_.get(), &data, &size, &offset);
    if (r == ARCHIVE_EOF) return std::nullopt;
    if (r != ARCHIVE_OK) return error_text(handle_.get());
    if (!take(std::span<const std::byte>(static_cast<const std::byte*>(data), size))) return std::nullopt;
  }
}

}  // namespace vornic::packs::internal
