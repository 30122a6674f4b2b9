#include "vornic-launch/launch/launch_natives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <set>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/zip_entry_name.h"
#include "vornic-launch/launch/install_marker.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

// Natives of real versions unpack to a few MiB; this stops a hostile archive long before it
// fills the disk.
constexpr std::uint64_t kMaxNativesBytes = 1ULL << 30;
constexpr std::size_t kChunk = 64 * 1024;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

class NativesUnpacker {
 public:
  NativesUnpacker(fs::path staging, fs::path shown_root) : staging_(std::move(staging)), shown_(std::move(shown_root)) {}

  LaunchResult<void> unpack(const fs::path& jar) {
    const int fd = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return launch_fail(LaunchErrorKind::NativeArchiveOpen, jar.string(), errno_text(errno));
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
    auto result = [&]() -> LaunchResult<void> {
      if (archive_read_open_fd(reader.get(), fd, kChunk) != ARCHIVE_OK) {
        return launch_fail(LaunchErrorKind::NativeArchiveRead, jar.string(), error_of(reader.get()));
      }
      for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_WARN) return launch_fail(LaunchErrorKind::NativeEntryRead, jar.string(), error_of(reader.get()));
        if (auto ok = unpack_entry(reader.get(), entry); !ok) return ok;
      }
    }();
    ::close(fd);
    return result;
  }

 private:
  static std::string error_of(archive* a) {
    const char* s = archive_error_string(a);
    return s ? s : "unknown archive error";
  }

  LaunchResult<void> unpack_entry(archive* reader, archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = core::decode_zip_entry_name(raw ? raw : "");
    auto relative = core::safe_relative_path(name);
    if (!relative || relative->begin()->string() == "META-INF") return {};
    const fs::path target = staging_ / *relative;
    const fs::path shown = shown_ / *relative;
    std::error_code ec;
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR || name.ends_with('/') || name.ends_with('\\')) {
      fs::create_directories(target, ec);
      if (ec) return launch_fail(LaunchErrorKind::NativeDirCreate, shown.string(), ec.message());
      return {};
    }
    if (type != AE_IFREG) return {};  // links and devices are never written
    fs::create_directories(target.parent_path(), ec);
    if (ec) return launch_fail(LaunchErrorKind::NativeParentCreate, shown.parent_path().string(), ec.message());
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return launch_fail(LaunchErrorKind::NativeFileWrite, shown.string(), errno_text(errno));
    auto copied = copy_data(reader, out, shown);
    if (::close(out) != 0 && copied) {
      return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), errno_text(errno));
    }
    return copied;
  }

  LaunchResult<void> copy_data(archive* reader, int out, const fs::path& shown) {
    std::array<char, kChunk> buf{};
    for (;;) {
      const la_ssize_t n = archive_read_data(reader, buf.data(), buf.size());
      if (n == 0) return {};
      if (n < 0) return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), error_of(reader));
      written_ += static_cast<std::uint64_t>(n);
      if (written_ > kMaxNativesBytes) {
        return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(),
                           fmt::format("natives exceed {} bytes", kMaxNativesBytes));
      }
      for (la_ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) return launch_fail(LaunchErrorKind::NativeFileExtract, shown.string(), errno_text(errno));
        done += w;
      }
    }
  }

  fs::path staging_;
  fs::path shown_;
  std::uint64_t written_ = 0;
};

}  // namespace

LaunchResult<void> ensure_natives_ready(const loaders::Version& version, const fs::path& game_root,
                                        std::span<const fs::path> external_roots, const platform::LogSink& log) {
  const fs::path natives = game_root / "natives";
  if (dir_has_entries(natives) || !version.natives || version.natives->empty()) return {};

  std::error_code ec;
  fs::create_directories(natives, ec);
  if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
  // Through an alias root "natives" is a link; the staging folder goes beside its real folder.
  const fs::path real_natives = fs::canonical(natives, ec);
  if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
  auto staging = platform::unique_temp_path_beside(real_natives);
  if (!staging) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), staging.error().message);
  if (!fs::create_directory(*staging, ec) || ec) {
    return launch_fail(LaunchErrorKind::NativesDirCreate, staging->string(), ec ? ec.message() : "exists");
  }

  auto result = [&]() -> LaunchResult<void> {
    NativesUnpacker unpacker(*staging, natives);
    std::set<fs::path> seen;
    for (const loaders::Native& native : *version.natives) {
      if (!native.path) continue;
      if (!core::safe_relative_path(*native.path)) {
        return launch_fail(LaunchErrorKind::NativeArchiveMissing, *native.path);
      }
      const fs::path archive_path = loaders::resolve_library_path(game_root, *native.path, external_roots, {native.size, native.sha1});
      if (!fs::is_regular_file(archive_path, ec)) {
        return launch_fail(LaunchErrorKind::NativeArchiveMissing, archive_path.string());
      }
      if (!seen.insert(archive_path).second) continue;
      log(fmt::format("[LAUNCH] extract native archive: {} -> {}", archive_path.string(), natives.string()));
      if (auto ok = unpacker.unpack(archive_path); !ok) return ok;
    }
    if (!dir_has_entries(*staging)) return launch_fail(LaunchErrorKind::NativesEmpty, natives.string());
    fs::rename(*staging, real_natives, ec);
    if (ec) return launch_fail(LaunchErrorKind::NativesDirCreate, natives.string(), ec.message());
    return {};
  }();
  if (!result) (void)platform::remove_all_no_follow(*staging);
  return result;
}

}  // namespace vornic::launch
