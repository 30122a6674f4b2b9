/*
 * Implements the download sinks and the sweep of temporary files left behind by processes that
 * have exited. MemorySink appends chunks to a string under an optional byte limit. FileSink
 * creates an exclusive temporary file beside its target and buffers small chunks; commit flushes,
 * closes and renames the file over the target, while abort closes and unlinks it. The sweep
 * recognises the launcher's temporary names and reads the owning process id from each. It removes
 * an entry only when that process no longer exists, and it never follows links.
 */
#include "vornic-core/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/text.h"

namespace vornic::core {

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

// A path in a message: its first kibibyte at most, as a name in it may come from a caller.
std::string_view shown(const std::filesystem::path& path) { return leading_text(path.native()); }

// write may accept fewer bytes than asked, so the loop advances by n until size reaches zero.
// EINTR retries without losing data.
Result<void> write_all(int fd, const std::byte* data, std::size_t size, const std::filesystem::path& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ErrorKind::Io, fmt::format("cannot write {}: {}", shown(path), os_error(errno)));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<void> MemorySink::open() {
  data_.clear();
  committed_ = false;
  return {};
}

Result<void> MemorySink::write(std::span<const std::byte> chunk) {
  // The new total is computed before appending, so the chunk that would cross the limit is refused
  // and the data already held stays. With limit 100, 90 bytes held and a 20-byte chunk, reached is
  // 110 and the write fails.
  const std::uint64_t reached = data_.size() + chunk.size();
  if (limit_ > 0 && reached > limit_) {
    return fail(ErrorKind::Checksum, fmt::format("Response body exceeds limit: {} > {}", reached, limit_));
  }
  data_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  return {};
}

Result<void> MemorySink::commit() {
  committed_ = true;
  return {};
}

void MemorySink::abort() noexcept {
  // Swapping with an empty string gives the capacity back, which clear() would keep.
  std::string().swap(data_);
  committed_ = false;
}

namespace {

// The process id in a temporary name the launcher makes: "<name>.download-<pid>-<n>.tmp"
// (platform::unique_temp_path_beside) or ".extract-<pid>-<hex>.tmp" (an extraction's file), or 0
// for any other name.
pid_t temp_file_owner(std::string_view name) {
  constexpr std::string_view kDownload = ".download-";
  constexpr std::string_view kExtract = ".extract-";
  constexpr std::string_view kEnd = ".tmp";
  // Example: in "lib.jar.download-4321-7.tmp" the last ".download-" is found, numbers becomes
  // "4321-7", pid_text is "4321" and the tail "7" is decimal, so 4321 is returned. An ".extract-"
  // name must start with that mark, and its tail may be hex.
  if (!name.ends_with(kEnd)) return 0;
  std::size_t after_mark = 0;
  std::string_view tail_digits = "0123456789";
  if (name.starts_with(kExtract)) {
    after_mark = kExtract.size();
    tail_digits = "0123456789abcdef";
  } else {
    const std::size_t mark = name.rfind(kDownload);
    if (mark == std::string_view::npos) return 0;
    after_mark = mark + kDownload.size();
  }
  // Keeps the substr length from wrapping below zero when the mark would run into the ".tmp"
  // suffix.
  if (after_mark + kEnd.size() > name.size()) return 0;
  const std::string_view numbers = name.substr(after_mark, name.size() - kEnd.size() - after_mark);
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return 0;
  const auto all_of = [](std::string_view t, std::string_view allowed) {
    return t.find_first_not_of(allowed) == std::string_view::npos;
  };
  const std::string_view pid_text = numbers.substr(0, dash);
  // At most nine digits keeps stol in range and the value inside pid_t. Both halves must be
  // non-empty and contain only their allowed digits.
  if (!all_of(pid_text, "0123456789") || !all_of(numbers.substr(dash + 1), tail_digits) || pid_text.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

bool process_is_gone(pid_t pid) {
  // Zero (any name that is not a temporary name), negative ids and this process's own id never
  // count as gone. kill with 0 or a negative id would address process groups.
  if (pid <= 0 || pid == ::getpid()) return false;
  // EPERM means a process of another user runs under that id.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// remove_stale_temp_files, passing over the names `kept` says are no temporary files.
void remove_stale_in(const std::filesystem::path& dir, const std::function<bool(const std::string& name)>& kept) {
  // O_NOFOLLOW refuses a `dir` that is itself a link. Every later lookup goes through dir_fd, so
  // entries are removed from the folder that was opened.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) {
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> stale;
  // Names are gathered first and removed only after the listing is read, so no entry is deleted
  // while readdir is still walking the folder.
  while (dirent* entry = ::readdir(listing)) {
    if (process_is_gone(temp_file_owner(entry->d_name))) stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) {
    // The keep test runs only on names already judged stale.
    if (kept && kept(name)) continue;
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW reports a link as a link, so it matches neither branch below and stays.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      ::unlinkat(dir_fd, name.c_str(), 0);
    } else if (S_ISDIR(st.st_mode)) {
      // A staging folder (unpacked natives, a runtime): its tree goes, no link in it followed.
      (void)platform::remove_all_below(dir, name);
    }
  }
  ::closedir(listing);  // closes dir_fd too
}

}  // namespace

void remove_stale_temp_files(const std::filesystem::path& dir) { remove_stale_in(dir, {}); }

void remove_stale_temp_files_below(const std::filesystem::path& dir) { remove_stale_temp_files_below(dir, {}); }

void remove_stale_temp_files_below(const std::filesystem::path& dir, const std::set<std::string>& keep) {
  std::error_code ec;
  // symlink_status makes a link at `dir` fail this check, so nothing reached through a linked
  // folder is swept.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) return;
  auto sweep = [&](const std::filesystem::path& folder) {
    // prefix turns a listed name into a path relative to `dir`, in the "/" form that keep uses. In
    // dir/a/b, the name "x" becomes "a/b/x".
    const std::string prefix = folder == dir ? std::string() : folder.lexically_relative(dir).generic_string() + "/";
    remove_stale_in(folder, [&](const std::string& name) {
      const std::string path = prefix + name;
      if (keep.contains(path)) return true;
      // A folder holding a kept file is kept with it.
      const auto below = keep.lower_bound(path + "/");
      return below != keep.end() && below->starts_with(path + "/");
    });
  };
  sweep(dir);
  // skip_permission_denied and the error code stop an unreadable folder from throwing. By default
  // the iterator does not descend into linked folders, and symlink_status keeps a link itself from
  // being swept.
  std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (std::filesystem::is_directory(it->symlink_status(status_ec))) sweep(it->path());
  }
}

void remove_stale_temps_of(const std::filesystem::path& target) {
  // The callback marks every other name as kept, so only names starting "<target file
  // name>.download-" can be removed.
  const std::string prefix = target.filename().string() + ".download-";
  remove_stale_in(target.parent_path(), [&](const std::string& name) { return !name.starts_with(prefix); });
}

bool names_stale_temp_file(std::string_view name) { return process_is_gone(temp_file_owner(name)); }

FileSink::FileSink(std::filesystem::path target) : target_(std::move(target)) {}

FileSink::~FileSink() { abort(); }

Result<void> FileSink::open() {
  // Opening starts with abort, which discards any temporary file and buffer from a previous
  // attempt. This is what lets open run again after a failure.
  abort();
  std::error_code ec;
  std::filesystem::path parent = target_.parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("cannot create {}: {}", shown(parent), ec.message()));
  }
  // O_EXCL fails with EEXIST when the name is taken, and another name is then tried, up to 16
  // times. Any other error ends the loop at once.
  for (int tries = 0; tries < 16; ++tries) {
    auto beside = platform::unique_temp_path_beside(target_);
    if (!beside) return fail(ErrorKind::Io, fmt::format("cannot name a temporary file beside {}: {}", shown(target_), beside.error().message));
    std::filesystem::path temp = std::move(*beside);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(temp);
      return {};
    }
    if (errno != EEXIST) {
      return fail(ErrorKind::Io, fmt::format("cannot create {}: {}", shown(temp), os_error(errno)));
    }
  }
  return fail(ErrorKind::Io, fmt::format("cannot create a temporary file beside {}", shown(target_)));
}

Result<void> FileSink::write(std::span<const std::byte> chunk) {
  if (fd_ < 0) return fail(ErrorKind::Io, fmt::format("{} is not open", shown(target_)));
  // When the chunk would overflow the buffer, what is held is written out first. A chunk of
  // kBufferSize or more then goes straight to the file without being copied; a smaller one falls
  // through into the emptied buffer.
  if (buffer_.size() + chunk.size() > kBufferSize) {
    if (auto r = flush(); !r) return r;
    if (chunk.size() >= kBufferSize) return write_all(fd_, chunk.data(), chunk.size(), temp_);
  }
  const std::size_t needed = buffer_.size() + chunk.size();
  if (needed > buffer_.capacity()) {
    // Doubling, but never past kBufferSize: a small file costs a small buffer.
    buffer_.reserve(std::min(kBufferSize, std::max(needed, 2 * buffer_.capacity())));
  }
  buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
  return {};
}

Result<void> FileSink::flush() {
  if (fd_ < 0) return fail(ErrorKind::Io, fmt::format("{} is not open", shown(target_)));
  auto r = write_all(fd_, buffer_.data(), buffer_.size(), temp_);
  buffer_.clear();
  return r;
}

Result<void> FileSink::commit() {
  if (auto r = flush(); !r) {
    abort();
    return r;
  }
  release_buffer();
  // fd_ is set to -1 before close, so the abort below cannot close the descriptor a second time.
  // close can report a deferred write error, so a failed close aborts the commit.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    int err = errno;
    abort();
    return fail(ErrorKind::Io, fmt::format("cannot write {}: {}", shown(temp_), os_error(err)));
  }
  std::error_code ec;
  // temp_ lies beside the target on the same filesystem, so rename replaces the target in one
  // step. Readers see either the old file or the whole new one.
  std::filesystem::rename(temp_, target_, ec);
  if (ec) {
    abort();
    return fail(ErrorKind::Io, fmt::format("cannot move {} to {}: {}", shown(temp_), shown(target_), ec.message()));
  }
  // Clearing temp_ makes the destructor's abort leave the renamed target alone.
  temp_.clear();
  return {};
}

// Acts only on a descriptor still open and a temporary name still held, so repeated calls,
// including the destructor's after a commit, do nothing more.
void FileSink::abort() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  release_buffer();
}

// clear() would keep the capacity; a finished sink gives its memory back.
void FileSink::release_buffer() noexcept { std::vector<std::byte>().swap(buffer_); }

}  // namespace vornic::core
