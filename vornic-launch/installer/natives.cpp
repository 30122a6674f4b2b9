/*
 * Fills the natives folder from natives JARs. Each JAR opens as a zip whose entry names must be
 * UTF-8, only entries named like native libraries are kept, and each kept entry is written under
 * its bare last name component directly into the folder. One ExtractBudget spans the whole step
 * and is charged for every entry read and every byte written. The stop token is checked before
 * each entry and before each data block.
 */
#include "vornic-launch/installer/natives.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>

#include "vornic-core/archive/archive_reader.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/utf8.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

tl::unexpected<InstallerError> zip_error(std::string detail) {
  return installer_fail(InstallerErrorKind::Zip, std::move(detail));
}

tl::unexpected<InstallerError> io_error(std::string detail) {
  return installer_fail(InstallerErrorKind::Io, std::move(detail));
}

// Loops because write may accept fewer bytes than asked. EINTR retries, and a zero return counts
// as failure so the loop cannot spin forever.
InstallResult<void> write_all(int fd, std::span<const char> data, const fs::path& out) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0)
      return io_error(
          fmt::format("{}: {}", out.string(), w < 0 ? errno_text(errno) : "write accepted no bytes"));
    data = data.subspan(static_cast<std::size_t>(w));
  }
  return {};
}

// An install's natives keep their names as stored, which must be UTF-8.
tl::expected<std::string, std::string> utf8_entry_name(std::string_view stored) {
  if (!core::is_valid_utf8(stored)) return tl::unexpected(std::string("entry name is not UTF-8"));
  return std::string(stored);
}

InstallResult<void> write_entry(core::ArchiveReader& reader, const fs::path& out, ExtractBudget& budget,
                                std::stop_token stop) {
  ::unlink(out.c_str());  // replace, never write through a link left in the folder
  // The name was just unlinked, so O_EXCL with O_NOFOLLOW makes any name still there, such as a
  // directory the unlink could not remove, fail as an Io error instead of being written through.
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return io_error(fmt::format("{}: {}", out.string(), errno_text(errno)));
  InstallResult<void> result;
  // The callback returns false to stop the read, and result keeps the reason: a stop request, a
  // passed cap or a write error. Each block is charged to the budget before it is written, so the
  // block that crosses the cap never reaches the disk.
  if (auto failed = reader.read([&](std::span<const std::byte> block) {
        if (stop.stop_requested()) {
          result = installer_fail(InstallerErrorKind::Cancelled);
        } else if (result = budget.take_bytes(block.size()); result) {
          result = write_all(fd, std::span(reinterpret_cast<const char*>(block.data()), block.size()), out);
        }
        return result.has_value();
      })) {
    result = io_error(fmt::format("{}: {}", out.string(), *failed));
  }
  // A close failure is reported only when nothing failed before, so the first error is the one
  // returned.
  if (::close(fd) != 0 && result) result = io_error(fmt::format("{}: {}", out.string(), errno_text(errno)));
  return result;
}

InstallResult<void> extract_entries(core::ArchiveReader& reader, const fs::path& jar, const fs::path& natives_dir,
                                    ExtractBudget& budget, std::stop_token stop) {
  for (;;) {
    if (stop.stop_requested()) return installer_fail(InstallerErrorKind::Cancelled);
    auto entry = reader.next();
    // A successful read giving an empty entry marks the archive's end. It is tested before
    // take_entry, so the end is not charged as an entry.
    if (entry && !*entry) return {};
    // Every entry read is charged, including those skipped below as non-native and a failed read.
    // With max_entries 3, the fourth entry ends the step whatever its name.
    if (auto ok = budget.take_entry(); !ok) return ok;
    if (!entry) return zip_error(fmt::format("{}: {}", jar.string(), entry.error()));
    const std::string& name = (*entry)->name;
    if (!is_native_library_name(name)) continue;
    auto out_name = native_output_name(name);
    if (!out_name) continue;
    auto safe = core::safe_relative_path(*out_name);
    if (!safe) return zip_error(safe.error().message);
    if (auto ok = write_entry(reader, natives_dir / *safe, budget, stop); !ok) return ok;
  }
}

}  // namespace

InstallResult<void> ExtractBudget::take_entry() {
  if (++entries_ > limits_.max_entries)
    return zip_error(fmt::format("too many entries: more than {}", limits_.max_entries));
  return {};
}

InstallResult<void> ExtractBudget::take_bytes(std::uint64_t n) {
  bytes_ += n;
  if (bytes_ > limits_.max_total_bytes) {
    return zip_error(
        fmt::format("extracted size exceeds limit: more than {} bytes", limits_.max_total_bytes));
  }
  return {};
}

InstallResult<void> extract_native_jar(const fs::path& jar, const fs::path& natives_dir,
                                       ExtractBudget& budget, std::stop_token stop) {
  auto reader = core::ArchiveReader::open_zip(jar, utf8_entry_name);
  if (!reader) {
    std::string detail = fmt::format("{}: {}", jar.string(), reader.error().detail);
    // Only a failure at the OpenFile stage is an Io error; any other stage gives a Zip error.
    if (reader.error().stage == core::ArchiveReader::Stage::OpenFile) return io_error(std::move(detail));
    return zip_error(std::move(detail));
  }
  return extract_entries(*reader, jar, natives_dir, budget, stop);
}

bool is_native_library_name(std::string_view entry_name) {
  std::string lower(entry_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ends_with(lower, ".dll") || ends_with(lower, ".so") || ends_with(lower, ".dylib") ||
         ends_with(lower, ".jnilib") || lower.find(".so.") != std::string::npos;
}

std::optional<std::string> native_output_name(std::string_view entry_name) {
  std::size_t end = entry_name.size();
  while (end > 0 && is_separator(entry_name[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_separator(entry_name[start - 1])) --start;
  if (start == end) return std::nullopt;
  return std::string(entry_name.substr(start, end - start));
}

void rebuild_natives_dir(const fs::path& natives_dir) {
  // Both calls share one error code and its errors are ignored, so the folder is created again
  // even when the removal failed part way.
  std::error_code ec;
  fs::remove_all(natives_dir, ec);  // a link is removed itself, its target is left alone
  fs::create_directories(natives_dir, ec);
}

InstallResult<void> extract_native_jars(const std::vector<fs::path>& jars, const fs::path& natives_dir,
                                        const core::ExtractLimits& limits, std::stop_token stop) {
  // One budget spans all JARs, so the caps bound the whole step. The first failing JAR ends it,
  // and files extracted from earlier JARs stay in the folder.
  ExtractBudget budget(limits);
  for (const fs::path& jar : jars) {
    if (auto ok = extract_native_jar(jar, natives_dir, budget, stop); !ok) return ok;
  }
  return {};
}

}  // namespace vornic::launch
