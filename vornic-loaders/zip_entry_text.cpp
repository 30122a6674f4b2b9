#include "vornic-loaders/zip_entry_text.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vornic::loaders {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

ZipEntryText read_entry(archive* a) {
  ZipEntryText out;
  out.found = true;
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n < 0) {
      out.read_error = archive_error_string(a) ? archive_error_string(a) : "read error";
      return out;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_utf8(text)) {
    out.read_error = "stream did not contain valid UTF-8";
    return out;
  }
  out.text = std::move(text);
  return out;
}

}  // namespace

tl::expected<std::vector<ZipEntryText>, ZipOpenError> read_zip_entry_texts(
    const std::filesystem::path& path, std::span<const std::string_view> names) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(ZipOpenError{ZipOpenError::Stage::OpenFile, std::strerror(errno)});
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) {
    std::string message = archive_error_string(a.get()) ? archive_error_string(a.get()) : "not a ZIP archive";
    a.reset();
    ::close(fd);
    return tl::unexpected(ZipOpenError{ZipOpenError::Stage::ReadArchive, std::move(message)});
  }

  std::vector<ZipEntryText> found(names.size());
  std::size_t missing = names.size();
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while (missing > 0 && (status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (found[i].found || names[i] != name) continue;
      // An entry that cannot be opened counts as absent.
      if (archive_entry_is_encrypted(entry)) break;
      found[i] = read_entry(a.get());
      --missing;
      break;
    }
  }
  std::optional<ZipOpenError> broken;
  if (status != ARCHIVE_OK && status != ARCHIVE_EOF && missing == names.size()) {
    const char* text = archive_error_string(a.get());
    broken = ZipOpenError{ZipOpenError::Stage::ReadArchive, text ? text : "damaged archive"};
  }
  a.reset();
  ::close(fd);
  if (broken) return tl::unexpected(std::move(*broken));
  return found;
}

}  // namespace vornic::loaders
