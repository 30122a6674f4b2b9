#include "vornic-core/archive/zip_extract.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vornic-core/archive/internal/archive_source.h"
#include "vornic-core/archive/internal/dest_tree.h"
#include "vornic-core/archive/internal/entry_copy.h"
#include "vornic-core/archive/internal/entry_writer_pool.h"
#include "vornic-core/archive/internal/pack_extraction.h"
#include "vornic-core/archive/internal/stored_entry_names.h"
#include "vornic-core/archive/internal/zip_entry_data.h"
#include "vornic-core/archive/internal/zip_layout.h"
#include "vornic-core/archive/zip_entry_name.h"
#include "vornic-core/pack_path.h"

namespace vornic::core {
namespace {

using internal::DataBlock;
using internal::ZipEntryRecord;

constexpr std::size_t kReadBlockSize = 256 * 1024;

tl::unexpected<Error> too_many_entries(std::uint64_t count, std::uint64_t max) {
  return fail(ErrorKind::Archive, fmt::format("Archive has too many entries: {} > {}", count, max));
}

// Joins components as the key of a path below the destination.
std::string path_key(std::span<const std::string> parts) {
  std::string key;
  for (const auto& part : parts) {
    if (!key.empty()) key.push_back('/');
    key += part;
  }
  return key;
}

// One run of extract_zip_safely. This thread reads every entry's header in order and makes the
// directories; the pool writes the files and puts them in place in archive order. The entries'
// data is read either here, through the general archive reader, or, when every entry is plain, by
// the writers themselves straight from the file, so that they inflate on every core.
class PackExtraction {
 public:
  PackExtraction(const std::filesystem::path& destination, const ExtractLimits& limits, const ExtractEntryFilter& keep,
                 std::vector<std::string>* made_folders)
      : destination_(destination),
        limits_(limits),
        keep_(keep),
        made_folders_(made_folders),
        writers_({.threads = std::max(1u, std::thread::hardware_concurrency())}) {
    budget_.max_total = limits.max_total_bytes;
    budget_.max_entry = std::numeric_limits<std::uint64_t>::max();
  }

  // Reads the entries from the layout; the writers read each one's data from `archive_fd`.
  Result<std::uint64_t> run(int archive_fd, std::span<const ZipEntryRecord* const> entries) {
    for (const ZipEntryRecord* entry : entries) {
      if (writers_.has_failed()) return stop(fail(ErrorKind::Io, "stopped"));
      if (auto ok = extract_plain_entry(archive_fd, *entry); !ok) return stop(tl::unexpected(ok.error()));
    }
    if (auto failure = writers_.finish()) return file_failure(*failure);
    return files_written_;
  }

  // Reads the entries and their data through the general reader, checking those of no data
  // against `without_data`, their names as `names` stores them.
  Result<std::uint64_t> run(archive* reader, const internal::EntriesWithoutData& without_data,
                            const internal::StoredEntryNames& names) {
    reader_ = reader;
    without_data_ = &without_data;
    names_ = &names;
    for (std::uint64_t index = 0;; ++index) {
      // A file that failed on a writer ends the extraction as it would have at its own turn.
      if (writers_.has_failed()) return stop(fail(ErrorKind::Io, "stopped"));
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(reader_, &entry);
      if (r == ARCHIVE_EOF) {
        if (auto failure = writers_.finish()) return file_failure(*failure);
        return files_written_;
      }
      if (index >= limits_.max_entries) return stop(too_many_entries(index + 1, limits_.max_entries));
      if (r < ARCHIVE_WARN) return stop(entry_failure(internal::archive_error_text(reader_)));
      if (auto ok = extract_entry(index, entry); !ok) return stop(tl::unexpected(ok.error()));
    }
  }

 private:
  static tl::unexpected<Error> entry_failure(const std::string& detail) {
    return fail(ErrorKind::Archive, "读取压缩包条目失败 " + detail);
  }
  static tl::unexpected<Error> io_failure(std::string_view step, std::error_code ec) {
    return fail(ErrorKind::Io, std::string(step) + ec.message());
  }

  // Ends the extraction on this entry's failure, unless a file before it failed while written.
  tl::unexpected<Error> stop(tl::unexpected<Error> failure) {
    if (auto earlier = writers_.finish()) return file_failure(*earlier);
    return failure;
  }

  tl::unexpected<Error> file_failure(const internal::EntryFileFailure& failure) const {
    using Stage = internal::EntryFileFailure::Stage;
    switch (failure.stage) {
      case Stage::Create: return io_failure("创建文件失败: ", failure.error);
      case Stage::Copy: return copy_failure(failure.copy);
      case Stage::Commit: break;
    }
    return io_failure("解压文件失败: ", failure.error);
  }

  // The path below the destination of the file an entry of this name writes; none for a folder
  // entry, whose folder is made here, and for an entry the caller's filter turns down.
  Result<std::optional<std::vector<std::string>>> file_path_or_folder(std::string_view stored_name) {
    auto path = read_pack_path(decode_zip_entry_name(stored_name));
    if (!path) return tl::unexpected(path.error());
    if (keep_ && !keep_(path->text())) return std::nullopt;
    if (!path->is_folder) return std::move(path->parts);
    auto dir = directory(path->parts);
    if (!dir) return io_failure("创建目录失败: ", dir.error());
    return std::nullopt;
  }

  Result<void> extract_plain_entry(int archive_fd, const ZipEntryRecord& entry) {
    auto path = file_path_or_folder(entry.name);
    if (!path) return tl::unexpected(path.error());
    if (!*path) return {};
    const auto& parts = **path;
    if (auto ok = check_declared_size(entry.size); !ok) return ok;
    auto parent = file_directory(parts);
    if (!parent) return tl::unexpected(parent.error());
    // Every entry before this one wrote exactly its declared size, or the extraction stops there.
    const internal::ZipEntryData data{.offset = *entry.data_offset,
                                      .compressed_size = entry.compressed_size,
                                      .size = entry.size,
                                      .crc32 = entry.crc32,
                                      .is_deflated = entry.method != 0,
                                      .total_before = budget_.total,
                                      .max_total = limits_.max_total_bytes};
    const auto id = writers_.add_file(std::move(*parent), parts.back(), 0666, false, [archive_fd, data](int fd) {
      return internal::copy_zip_entry_data(archive_fd, data, fd);
    });
    note_pending(path_key(parts), id);
    budget_.total += entry.size;
    ++files_written_;
    return {};
  }

  // The `index`-th entry the general reader handed over.
  Result<void> extract_entry(std::uint64_t index, archive_entry* entry) {
    if (archive_entry_is_encrypted(entry)) {
      return entry_failure("unsupported Zip archive: encrypted entries are not supported");
    }
    // The first read starts the entry's decoder, which is where an unsupported method shows.
    DataBlock first = internal::read_data_block(reader_);
    if (first.status == DataBlock::Status::Failed) return entry_failure(first.error);

    const std::string stored_name = names_->name(index, internal::entry_name_bytes(entry));
    auto path = file_path_or_folder(stored_name);
    if (!path) return tl::unexpected(path.error());
    if (!*path) return {};
    // A link entry's bytes are its link text, which the reader hands over as the link target.
    const bool is_link = archive_entry_filetype(entry) == AE_IFLNK;
    const std::string link_text = is_link && archive_entry_symlink(entry) ? archive_entry_symlink(entry) : "";
    const std::uint64_t declared =
        is_link ? link_text.size() : static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (auto ok = check_declared_size(declared); !ok) return ok;
    // The reader ends an entry of no data at once, unchecked: its record says whether it is right.
    // One that declares a size fails on that size instead.
    std::optional<std::string> no_data_failure;
    if (!is_link && declared == 0) no_data_failure = without_data_->failure(index, stored_name);
    return write_file(**path, std::move(first), declared,
                      is_link ? std::optional<std::string>(link_text) : std::nullopt, std::move(no_data_failure));
  }

  // Refuses early an entry whose declared size alone would pass the cap; the cap itself counts
  // the bytes written.
  Result<void> check_declared_size(std::uint64_t declared) {
    const std::uint64_t total = budget_.total + declared;
    if (total < budget_.total) return fail(ErrorKind::Archive, "Archive extracted size overflow");
    if (total > limits_.max_total_bytes) return size_exceeded(total);
    return {};
  }

  tl::unexpected<Error> size_exceeded(std::uint64_t total) const {
    return fail(ErrorKind::Archive,
                fmt::format("Archive extracted size exceeds limit: {} > {}", total, limits_.max_total_bytes));
  }

  // The directory a file entry goes in.
  Result<std::shared_ptr<const internal::UniqueFd>> file_directory(const std::vector<std::string>& parts) {
    auto parent = directory(std::span(parts).first(parts.empty() ? 0 : parts.size() - 1));
    if (!parent) return io_failure("创建目录失败: ", parent.error());
    if (parts.empty()) return io_failure("创建文件失败: ", std::make_error_code(std::errc::is_a_directory));
    return std::move(*parent);
  }

  // `no_data_failure` says why the entry fails if it gives no bytes.
  Result<void> write_file(const std::vector<std::string>& parts, DataBlock first, std::uint64_t declared,
                          const std::optional<std::string>& link_text, std::optional<std::string> no_data_failure) {
    auto parent = file_directory(parts);
    if (!parent) return tl::unexpected(parent.error());
    const auto id = writers_.start_file(std::move(*parent), parts.back(), 0666, false);
    note_pending(path_key(parts), id);
    auto& sink = writers_.data_sink(id);
    auto copied = link_text ? internal::stream_entry_bytes(*link_text, sink, budget_)
                            : internal::stream_entry_data(reader_, std::move(first), sink, budget_);
    // The reader ends an entry of no compressed data at once, unchecked, whatever size it declares.
    if (copied && *copied < declared) {
      copied = tl::unexpected(internal::CopyFailure{
          internal::CopyFailure::Kind::Read,
          fmt::format("ZIP uncompressed data is wrong size (read {}, expected {})", *copied, declared), {}, 0});
    } else if (copied && *copied == 0 && no_data_failure) {
      copied = tl::unexpected(internal::CopyFailure{internal::CopyFailure::Kind::Read, std::move(*no_data_failure), {}, 0});
    }
    if (!copied) {
      // The pool writes the bytes handed over, puts them in place and reports the failure.
      writers_.end_file(id, copied.error());
      return copy_failure(copied.error());
    }
    writers_.end_file(id, std::nullopt);
    ++files_written_;
    return {};
  }

  tl::unexpected<Error> copy_failure(const internal::CopyFailure& failure) const {
    using Kind = internal::CopyFailure::Kind;
    switch (failure.kind) {
      case Kind::Read: return fail(ErrorKind::Archive, "解压文件失败: " + failure.read_error);
      case Kind::Unreadable: return entry_failure(failure.read_error);
      case Kind::Write: return io_failure("解压文件失败: ", failure.write_error);
      case Kind::TotalLimit:
      case Kind::EntryLimit: break;
    }
    if (failure.count < budget_.total) return fail(ErrorKind::Archive, "Archive extracted size overflow");
    return size_exceeded(failure.count);
  }

  // Remembers that a file is on its way to `key`, so a directory of that name waits for it.
  void note_pending(std::string key, internal::EntryWriterPool::FileId id) {
    if (pending_.size() >= kPendingPruneAt) {
      const auto in_place = writers_.in_place_before();
      std::erase_if(pending_, [&](const auto& item) { return item.second < in_place; });
    }
    pending_.insert_or_assign(std::move(key), id);
  }

  // The directory below the destination, which itself is created with its parents on first need.
  // A file still on its way under one of the directory's names is put in place first, so the
  // directory meets what an entry-by-entry extraction would meet.
  internal::FsResult<std::shared_ptr<const internal::UniqueFd>> directory(std::span<const std::string> parts) {
    for (std::size_t n = 1; n <= parts.size() && !pending_.empty(); ++n) {
      auto it = pending_.find(path_key(parts.first(n)));
      if (it != pending_.end()) writers_.wait_in_place(it->second);
    }
    if (!tree_) {
      std::error_code ec;
      std::filesystem::create_directories(destination_, ec);
      if (ec) return tl::unexpected(ec);
      auto tree = internal::DestTree::open(destination_);
      if (!tree) return tl::unexpected(tree.error());
      tree_.emplace(std::move(*tree));
      tree_->record_made_directories(made_folders_);
    }
    return tree_->shared_directory(parts);
  }

  static constexpr std::size_t kPendingPruneAt = 4096;

  archive* reader_ = nullptr;
  const internal::EntriesWithoutData* without_data_ = nullptr;
  const internal::StoredEntryNames* names_ = nullptr;
  const std::filesystem::path& destination_;
  const ExtractLimits& limits_;
  const ExtractEntryFilter& keep_;
  std::vector<std::string>* made_folders_;
  internal::WriteBudget budget_;
  std::optional<internal::DestTree> tree_;
  std::uint64_t files_written_ = 0;
  std::unordered_map<std::string, internal::EntryWriterPool::FileId> pending_;
  internal::EntryWriterPool writers_;  // last: its threads end before the tree goes
};

}  // namespace

namespace internal {

Result<std::uint64_t> extract_zip(const std::filesystem::path& archive_path, const std::filesystem::path& destination,
                                  const ExtractLimits& limits, ZipDataReading reading, const ExtractEntryFilter& keep,
                                  std::vector<std::string>* made_folders) {
  Utf8NameLocale utf8_names;
  UniqueFd fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(ErrorKind::Io, "打开压缩包失败 " + last_errno().message());
  const auto layout = read_zip_layout(fd.get());
  const auto declared = layout.declared_entries;
  if (reading == ZipDataReading::OnEveryCore) {
    if (const auto plain = plain_entries_in_data_order(layout)) {
      if (*declared > limits.max_entries) return too_many_entries(*declared, limits.max_entries);
      return PackExtraction(destination, limits, keep, made_folders).run(fd.get(), *plain);
    }
  }
  ArchiveHandle reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), fd.get(), kReadBlockSize) != ARCHIVE_OK) {
    // The reader does not recognise an archive of no entries (an end record alone).
    if (declared == 0u) return 0;
    return fail(ErrorKind::Archive, "读取压缩包失败 " + archive_error_text(reader.get()));
  }
  if (declared && *declared > limits.max_entries) return too_many_entries(*declared, limits.max_entries);
  // Refused before anything is written, in the words every reader of a pack's names uses.
  if (const auto nul = zip_directory_facts(layout).name_with_nul) {
    if (auto read = read_pack_path(decode_zip_entry_name(*nul)); !read) return tl::unexpected(read.error());
  }
  return PackExtraction(destination, limits, keep, made_folders)
      .run(reader.get(), internal::EntriesWithoutData(layout), internal::StoredEntryNames(layout));
}

}  // namespace internal

Result<std::uint64_t> extract_zip_safely(const std::filesystem::path& archive_path,
                                         const std::filesystem::path& destination,
                                         const ExtractLimits& limits, const ExtractEntryFilter& keep,
                                         std::vector<std::string>* made_folders) {
  return internal::extract_zip(archive_path, destination, limits, internal::ZipDataReading::OnEveryCore, keep,
                               made_folders);
}

}  // namespace vornic::core
