#include "vornic-launch/installer/natives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>

#include "vornic-core/safe_path.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t cp = c;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

tl::unexpected<InstallerError> zip_error(std::string detail) {
  return installer_fail(InstallerErrorKind::Zip, std::move(detail));
}

tl::unexpected<InstallerError> io_error(std::string detail) {
  return installer_fail(InstallerErrorKind::Io, std::move(detail));
}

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

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

InstallResult<void> write_entry(archive* reader, const fs::path& out, ExtractBudget& budget,
                                std::stop_token stop) {
  ::unlink(out.c_str());  // replace, never write through a link left in the folder
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return io_error(fmt::format("{}: {}", out.string(), errno_text(errno)));
  std::array<char, kChunk> buf;
  InstallResult<void> result;
  while (result) {
    if (stop.stop_requested()) {
      result = installer_fail(InstallerErrorKind::Cancelled);
      break;
    }
    la_ssize_t n = archive_read_data(reader, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      result = io_error(fmt::format("{}: {}", out.string(), archive_error_string(reader)));
    } else if (result = budget.take_bytes(static_cast<std::uint64_t>(n)); result) {
      result = write_all(fd, std::span(buf.data(), static_cast<std::size_t>(n)), out);
    }
  }
  if (::close(fd) != 0 && result) result = io_error(fmt::format("{}: {}", out.string(), errno_text(errno)));
  return result;
}

InstallResult<void> extract_entries(archive* reader, const fs::path& jar, const fs::path& natives_dir,
                                    ExtractBudget& budget, std::stop_token stop) {
  for (;;) {
    if (stop.stop_requested()) return installer_fail(InstallerErrorKind::Cancelled);
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader, &entry);
    if (r == ARCHIVE_EOF) return {};
    if (auto ok = budget.take_entry(); !ok) return ok;
    if (r < ARCHIVE_WARN) return zip_error(fmt::format("{}: {}", jar.string(), archive_error_string(reader)));
    const char* raw = archive_entry_pathname(entry);
    std::string_view name = raw ? raw : "";
    if (!is_utf8(name)) return zip_error(fmt::format("{}: entry name is not UTF-8", jar.string()));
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
  int fd = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(fmt::format("{}: {}", jar.string(), errno_text(errno)));
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  InstallResult<void> result;
  if (archive_read_open_fd(reader.get(), fd, kChunk) != ARCHIVE_OK) {
    result = zip_error(fmt::format("{}: {}", jar.string(), archive_error_string(reader.get())));
  } else {
    result = extract_entries(reader.get(), jar, natives_dir, budget, stop);
  }
  reader.reset();
  ::close(fd);
  return result;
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
  std::error_code ec;
  fs::remove_all(natives_dir, ec);  // a link is removed itself, its target is left alone
  fs::create_directories(natives_dir, ec);
}

InstallResult<void> extract_native_jars(const std::vector<fs::path>& jars, const fs::path& natives_dir,
                                        const core::ExtractLimits& limits, std::stop_token stop) {
  ExtractBudget budget(limits);
  for (const fs::path& jar : jars) {
    if (auto ok = extract_native_jar(jar, natives_dir, budget, stop); !ok) return ok;
  }
  return {};
}

}  // namespace vornic::launch
