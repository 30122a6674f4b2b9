#include "vornic-core/archive/internal/archive_source.h"

#include <cctype>
#include <string_view>

namespace vornic::core::internal {

namespace {

// Made once for the whole process: newlocale opens and maps the locale's files on every call, and
// a header is read under it for every entry. Never freed, as any thread may have it in use.
locale_t utf8_locale() {
  static const locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return made;
}

}  // namespace

Utf8NameLocale::Utf8NameLocale() : utf8_(utf8_locale()) {
  if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
}

Utf8NameLocale::~Utf8NameLocale() {
  if (utf8_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
}

std::string reader_error_text(archive* a) {
  const char* given = archive_error_string(a);
  // Some of the reader's texts end in a line break, which would end up inside ours.
  std::string text = given == nullptr ? "" : given;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return "unknown archive error";
  return text;
}

std::string archive_error_text(archive* a) {
  std::string text = reader_error_text(a);
  if (text.starts_with("ZIP bad CRC")) return "Invalid checksum";
  return text;
}

std::string entry_name_bytes(archive_entry* entry) {
  if (const char* name = archive_entry_pathname(entry)) return name;
  if (const char* name = archive_entry_pathname_utf8(entry)) return name;
  return {};
}

std::optional<std::string> reader_composed_name(const std::string& utf8) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
  if (!entry || archive_entry_update_pathname_utf8(entry.get(), utf8.c_str()) == 0) return std::nullopt;
  const char* name = archive_entry_pathname(entry.get());
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

DataBlock read_data_block(archive* a) {
  const void* data = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  const int r = archive_read_data_block(a, &data, &size, &offset);
  DataBlock block;
  block.offset = offset;
  if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
    block.bytes = std::span<const std::byte>(static_cast<const std::byte*>(data), size);
  }
  if (r == ARCHIVE_OK) {
    block.status = DataBlock::Status::More;
  } else if (r == ARCHIVE_EOF) {
    block.status = DataBlock::Status::End;
  } else if (r == ARCHIVE_WARN) {
    // libarchive's data warnings are the end-of-entry checks: CRC-32 and sizes.
    block.status = DataBlock::Status::Fault;
    block.error = archive_error_text(a);
  } else {
    block.status = DataBlock::Status::Failed;
    block.error = archive_error_text(a);
  }
  return block;
}

}  // namespace vornic::core::internal
