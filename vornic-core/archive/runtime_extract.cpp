#include "vornic-core/archive/runtime_extract.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "vornic-core/archive/entry_name_sanitizer.h"
#include "vornic-core/archive/internal/archive_source.h"
#include "vornic-core/archive/internal/dest_tree.h"
#include "vornic-core/archive/internal/entry_copy.h"
#include "vornic-core/archive/internal/zip_layout.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/utf8.h"

namespace vornic::core {
namespace {

using internal::DataBlock;

// The failure of one runtime extraction; text() is what the caller is told after the wrapper.
struct ExtractError {
  enum class Kind { AbsolutePath, PathTraversal, FileTooLarge, Zip, Tar, TooManyEntries, SizeLimit };
  Kind kind;
  std::string detail;  // entry name, or the reader's or the system's text
  std::uint64_t size = 0;
  std::uint64_t max = 0;

  std::string text() const {
    switch (kind) {
      case Kind::AbsolutePath: return "Absolute paths not allowed: " + detail;
      case Kind::PathTraversal: return "Path traversal detected: " + detail + " escapes base directory";
      case Kind::FileTooLarge: return fmt::format("File too large: {} bytes (max: {})", size, max);
      case Kind::Zip: return "ZIP error: " + detail;
      case Kind::Tar: return "TAR error: " + detail;
      case Kind::TooManyEntries: return fmt::format("Archive has too many entries: {} > {}", size, max);
      case Kind::SizeLimit: return fmt::format("Archive extracted size exceeds limit: {} > {}", size, max);
    }
    return detail;
  }
};

using Step = tl::expected<void, ExtractError>;

tl::unexpected<ExtractError> tar_error(std::error_code ec) {
  return tl::unexpected(ExtractError{ExtractError::Kind::Tar, ec.message()});
}

// Splits at "/" and backslash and keeps the pieces that survive cleaning.
std::vector<std::string> cleaned_pieces(std::string_view name) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    std::string piece = sanitize_entry_name_piece(name.substr(start, i - start));
    start = i + 1;
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Where a link at `link_parts` pointing at `target` resolves, as components below the root; empty
// when it would leave the root or is absolute. Inner ".." are resolved here so the link written
// never climbs out through another link.
std::optional<std::vector<std::string>> link_destination(const std::vector<std::string>& link_parts,
                                                         std::string_view target) {
  if (target.empty() || target.front() == '/') return std::nullopt;
  std::vector<std::string> at(link_parts.begin(), link_parts.end() - 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != '/') continue;
    const std::string_view part = target.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
    } else {
      at.emplace_back(part);
    }
  }
  return at;
}

// The relative text from the directory of `link_parts` to `dest`: leading ".." then names only.
std::string relative_link_text(const std::vector<std::string>& link_parts, const std::vector<std::string>& dest) {
  std::size_t common = 0;
  while (common + 1 < link_parts.size() && common < dest.size() && link_parts[common] == dest[common]) ++common;
  std::string text;
  for (std::size_t i = common; i + 1 < link_parts.size(); ++i) text += "../";
  for (std::size_t i = common; i < dest.size(); ++i) text += dest[i] + "/";
  if (text.empty()) return ".";
  text.pop_back();
  return text;
}

// One run of extract_jre_archive over an opened reader.
class RuntimeExtraction {
 public:
  RuntimeExtraction(archive* reader, internal::DestTree& tree, const std::filesystem::path& root,
                    const ExtractLimits& limits)
      : reader_(reader), tree_(tree), root_(root), limits_(limits) {
    budget_.max_total = limits.max_total_bytes;
    budget_.max_entry = limits.max_entry_bytes;
  }

  Step run() {
    for (std::uint64_t index = 0;; ++index) {
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(reader_, &entry);
      if (r == ARCHIVE_EOF) return {};
      if (index >= limits_.max_entries) {
        return fail_with(ExtractError::Kind::TooManyEntries, {}, index + 1, limits_.max_entries);
      }
      if (r < ARCHIVE_WARN) return reader_error(internal::archive_error_text(reader_));
      if (auto ok = extract_entry(entry); !ok) return ok;
    }
  }

 private:
  static tl::unexpected<ExtractError> fail_with(ExtractError::Kind kind, std::string detail,
                                                std::uint64_t size = 0, std::uint64_t max = 0) {
    return tl::unexpected(ExtractError{kind, std::move(detail), size, max});
  }
  // The reader's failures carry the archive kind's name.
  tl::unexpected<ExtractError> reader_error(std::string detail) const {
    return fail_with(is_zip() ? ExtractError::Kind::Zip : ExtractError::Kind::Tar, std::move(detail));
  }
  bool is_zip() const { return archive_format(reader_) == ARCHIVE_FORMAT_ZIP; }

  Step extract_entry(archive_entry* entry) {
    const std::string name = internal::entry_name_bytes(entry);
    if (!is_valid_utf8(name)) return reader_error("attempted to convert non-UTF8 bytes to a string/str");
    const std::vector<std::string> pieces = cleaned_pieces(name);
    std::filesystem::path relative;
    for (const auto& piece : pieces) relative /= piece;
    // Cleaning leaves no separator, colon or dot piece, so these two only guard the join.
    if (relative.is_absolute()) return fail_with(ExtractError::Kind::AbsolutePath, name);
    if (!path_stays_within(root_ / relative, root_)) return fail_with(ExtractError::Kind::PathTraversal, name);

    const auto type = archive_entry_filetype(entry);
    const bool is_dir = is_zip() ? name.ends_with('/') : type == AE_IFDIR;
    if (is_dir) {
      if (auto dir = tree_.directory(pieces); !dir) return tar_error(dir.error());
      return {};
    }
    if (!is_zip()) {
      if (archive_entry_hardlink(entry) != nullptr) return extract_hardlink(entry, pieces);
      if (type == AE_IFLNK) return extract_symlink(entry, pieces);
      if (type != AE_IFREG) return {};  // devices, fifos and sockets have no place in a runtime
    }
    return extract_file(entry, pieces);
  }

  Step extract_file(archive_entry* entry, const std::vector<std::string>& pieces) {
    // A ZIP takes bytes only: a link entry becomes a file holding its link text.
    const char* link = archive_entry_filetype(entry) == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
    const std::uint64_t declared =
        link ? std::string_view(link).size() : static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (declared > limits_.max_entry_bytes) {
      return fail_with(ExtractError::Kind::FileTooLarge, {}, declared, limits_.max_entry_bytes);
    }
    auto parent = tree_.directory(std::span(pieces).first(pieces.empty() ? 0 : pieces.size() - 1));
    if (!parent) return tar_error(parent.error());
    DataBlock first = internal::read_data_block(reader_);
    if (first.status == DataBlock::Status::Failed) return reader_error(first.error);
    if (pieces.empty()) return tar_error(std::make_error_code(std::errc::is_a_directory));
    const bool executable = !is_zip() && (archive_entry_perm(entry) & 0111) != 0;
    const mode_t mode = is_zip() ? 0666 : executable ? 0755 : 0644;
    auto file = tree_.create_file(*parent, pieces.back(), mode);
    if (!file) return tar_error(file.error());
    auto copied = link ? internal::write_entry_bytes(link, file->get(), budget_)
                       : internal::copy_entry_data(reader_, std::move(first), file->get(), budget_);
    if (!copied) {
      // The bytes read before the failure still land under the entry's name, as they always did.
      (void)file->commit();
      return copy_failure(copied.error());
    }
    // The umask must not take an exec bit away, and an existing file keeps no old setuid bit.
    if (!is_zip() && ::fchmod(file->get(), mode) != 0) return tar_error(internal::last_errno());
    if (auto ec = file->commit()) return tar_error(ec);
    return {};
  }

  Step extract_symlink(archive_entry* entry, const std::vector<std::string>& pieces) {
    const char* target = archive_entry_symlink(entry);
    if (pieces.empty() || target == nullptr) return {};
    return make_symlink(pieces, target);
  }

  // The link `pieces` -> `target`, where it stays in the runtime folder; a link leaving it is
  // not kept. The link written is the resolved, relative form of `target`.
  Step make_symlink(const std::vector<std::string>& pieces, std::string_view target) {
    const auto destination = link_destination(pieces, target);
    if (!destination) return {};
    auto parent = tree_.directory(std::span(pieces).first(pieces.size() - 1));
    if (!parent) return tar_error(parent.error());
    if (auto ec = tree_.make_symlink(*parent, pieces.back(), relative_link_text(pieces, *destination))) {
      return tar_error(ec);
    }
    return {};
  }

  Step extract_hardlink(archive_entry* entry, const std::vector<std::string>& pieces) {
    const std::vector<std::string> from = cleaned_pieces(archive_entry_hardlink(entry));
    if (pieces.empty() || from.empty()) return {};
    // Linking a link makes another link with the same text, which at another depth may lead
    // elsewhere: it is made as a link entry of that text would be at the new place.
    auto link = tree_.link_text(from);
    if (link && *link) return make_symlink(pieces, **link);
    if (auto ec = tree_.make_hardlink(from, pieces)) return tar_error(ec);
    return {};
  }

  tl::unexpected<ExtractError> copy_failure(const internal::CopyFailure& failure) const {
    using Kind = internal::CopyFailure::Kind;
    switch (failure.kind) {
      case Kind::Read:
      case Kind::Unreadable: return fail_with(ExtractError::Kind::Tar, failure.read_error);
      case Kind::Write: return tar_error(failure.write_error);
      case Kind::EntryLimit:
        return fail_with(ExtractError::Kind::FileTooLarge, {}, failure.count, limits_.max_entry_bytes);
      case Kind::TotalLimit: break;
    }
    return fail_with(ExtractError::Kind::SizeLimit, {}, failure.count, limits_.max_total_bytes);
  }

  archive* reader_;
  internal::DestTree& tree_;
  const std::filesystem::path& root_;
  const ExtractLimits& limits_;
  internal::WriteBudget budget_;
};

Step extract_runtime(std::span<const std::byte> bytes, const std::filesystem::path& destination,
                     const ExtractLimits& limits) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(destination, ec);
  if (ec) return tar_error(ec);
  auto tree = internal::DestTree::open(root);
  if (!tree) return tar_error(tree.error());
  // A ZIP's own records are checked first, so a refused archive writes nothing.
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), "PK", 2) == 0) {
    const auto facts = internal::read_zip_directory_facts(bytes);
    if (facts.declared_entries && *facts.declared_entries > limits.max_entries) {
      return tl::unexpected(ExtractError{ExtractError::Kind::TooManyEntries, {}, *facts.declared_entries,
                                         limits.max_entries});
    }
    if (facts.name_with_nul) {
      return tl::unexpected(ExtractError{ExtractError::Kind::Zip, "entry name contains a NUL byte"});
    }
  }
  internal::ArchiveHandle reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_filter_gzip(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return tl::unexpected(ExtractError{ExtractError::Kind::Zip, internal::archive_error_text(reader.get())});
  }
  return RuntimeExtraction(reader.get(), *tree, root, limits).run();
}

}  // namespace

Result<void> extract_jre_archive(std::span<const std::byte> archive,
                                 const std::filesystem::path& destination,
                                 const ExtractLimits& limits) {
  internal::Utf8NameLocale utf8_names;
  auto done = extract_runtime(archive, destination, limits);
  if (done) return {};
  const auto kind = done.error().kind == ExtractError::Kind::Tar ? ErrorKind::Io : ErrorKind::Archive;
  return fail(kind, "ZIP extraction failed: " + done.error().text());
}

}  // namespace vornic::core
