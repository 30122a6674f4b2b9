#include "vornic-core/archive/archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "vornic-core/archive/internal/archive_source.h"
#include "vornic-core/archive/internal/stored_entry_names.h"
#include "vornic-core/archive/internal/zip_layout.h"

namespace vornic::core {

namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;

}  // namespace

tl::expected<std::string, std::string> entry_name_as_stored(std::string_view stored) { return std::string(stored); }

struct ArchiveReader::State {
  // The reader goes before the file it reads.
  ~State() {
    reader.reset();
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  internal::ArchiveHandle reader;
  EntryNameRule name_rule;
  // The reader ends an entry of no data at once, checking neither its size nor its CRC-32.
  std::optional<internal::EntriesWithoutData> without_data;
  std::optional<internal::StoredEntryNames> stored_names;
  // The current entry: its place in the reader's order, its name as stored and declared size.
  std::uint64_t index = 0;
  bool started = false;
  std::string stored_name;
  std::uint64_t declared_size = 0;
};

ArchiveReader::ArchiveReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;
ArchiveReader::~ArchiveReader() = default;

tl::expected<ArchiveReader, ArchiveReader::OpenError> ArchiveReader::open_zip(const std::filesystem::path& path,
                                                                             EntryNameRule name_rule) {
  auto state = std::make_unique<State>();
  state->name_rule = std::move(name_rule);
  state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (state->fd < 0) return tl::unexpected(OpenError{Stage::OpenFile, std::strerror(errno)});
  state->reader.reset(archive_read_new());
  archive* a = state->reader.get();
  archive_read_support_format_zip_seekable(a);
  if (archive_read_open_fd(a, state->fd, kReadBlockSize) != ARCHIVE_OK) {
    return tl::unexpected(OpenError{Stage::ReadArchive, internal::reader_error_text(a)});
  }
  const internal::ZipLayout layout = internal::read_zip_layout(state->fd);
  state->without_data.emplace(layout);
  state->stored_names.emplace(layout);
  return ArchiveReader(std::move(state));
}

tl::expected<std::optional<ArchiveEntry>, std::string> ArchiveReader::next() {
  archive* a = state_->reader.get();
  archive_entry* entry = nullptr;
  std::string stored;
  std::string link_target;
  int r = ARCHIVE_OK;
  const std::uint64_t index = state_->started ? state_->index + 1 : 0;
  {
    // Names, and a link's target with them, are converted while the header is read.
    internal::Utf8NameLocale utf8_names;
    r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
      stored = state_->stored_names->name(index, internal::entry_name_bytes(entry));
      if (const char* target = archive_entry_symlink(entry)) link_target = target;
    }
  }
  if (r == ARCHIVE_EOF) return std::optional<ArchiveEntry>();
  if (r < ARCHIVE_WARN) return tl::unexpected(internal::reader_error_text(a));
  state_->index = index;
  state_->started = true;
  state_->stored_name = stored;
  state_->declared_size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  auto name = state_->name_rule(stored);
  if (!name) return tl::unexpected(std::move(name.error()));
  ArchiveEntry out;
  out.name = std::move(*name);
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: out.type = ArchiveEntry::Type::File; break;
    case AE_IFDIR: out.type = ArchiveEntry::Type::Directory; break;
    case AE_IFLNK: out.type = ArchiveEntry::Type::Link; break;
    default: out.type = ArchiveEntry::Type::Other; break;
  }
  if (out.type == ArchiveEntry::Type::Link) out.link_target = std::move(link_target);
  if (archive_entry_hardlink(entry) != nullptr) out.type = ArchiveEntry::Type::Link;
  out.is_encrypted = archive_entry_is_encrypted(entry) != 0;
  if (archive_entry_size_is_set(entry)) out.declared_size = static_cast<std::uint64_t>(archive_entry_size(entry));
  if (r == ARCHIVE_WARN) out.warning = internal::reader_error_text(a);
  return std::optional<ArchiveEntry>(std::move(out));
}

std::optional<std::string> ArchiveReader::read(const std::function<bool(std::span<const std::byte>)>& take) {
  archive* a = state_->reader.get();
  bool gave_bytes = false;
  for (;;) {
    internal::DataBlock block = internal::read_data_block(a);
    switch (block.status) {
      case internal::DataBlock::Status::More:
        gave_bytes = gave_bytes || !block.bytes.empty();
        if (!take(block.bytes)) return std::nullopt;
        break;
      case internal::DataBlock::Status::End:
        if (gave_bytes) return std::nullopt;
        // The reader ended an entry of no data unchecked; its records say what it should hold.
        if (state_->declared_size > 0) {
          return fmt::format("ZIP uncompressed data is wrong size (read 0, expected {})", state_->declared_size);
        }
        return state_->without_data->failure(state_->index, state_->stored_name);
      case internal::DataBlock::Status::Fault:
      case internal::DataBlock::Status::Failed: return internal::reader_error_text(a);
    }
  }
}

}  // namespace vornic::core
