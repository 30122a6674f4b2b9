#include "vornic-launch/installer/verifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

#include "vornic-core/sha.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

// Large reads, yet small enough that what a read copies is still in the core's cache when it is hashed.
constexpr std::size_t kReadBuffer = 256 * 1024;

// Removes a present file that failed its check; a failed deletion is ignored, since the download
// replaces the file anyway.
bool discard(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return true;
}

// The rare case of a file that cannot be opened: only a regular file is judged (and removed).
bool check_unopened(const ExpectedFile& file) {
  struct stat st {};
  if (::stat(file.destination.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (!file.sha1 && !file.size) return true;
  if (!file.sha1 && static_cast<std::uint64_t>(st.st_size) == *file.size) return false;
  return discard(file.destination);  // wrong size, or a digest that cannot be read
}

bool check(const ExpectedFile& file, std::span<std::byte> buffer) {
  // One lookup of the name: open, then ask the descriptor. O_NONBLOCK keeps a FIFO in the file's
  // place from hanging the check (reads of a regular file are unaffected); anything but a regular
  // file is closed unread and left alone.
  const int fd = ::open(file.destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return check_unopened(file);
  struct stat st {};
  const bool is_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A size that differs from the record shows a damaged file without reading it.
  bool intact = is_file && (file.sha1 || file.size) &&
                (!file.size || static_cast<std::uint64_t>(st.st_size) == *file.size);
  if (intact && file.sha1) {
    // Read-ahead grows for a file read front to back; one read takes a small file whole.
    if (static_cast<std::uint64_t>(st.st_size) > buffer.size()) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto digest = core::sha_hex_fd(core::DigestKind::Sha1, fd, buffer, std::string_view(file.destination));
    intact = digest && core::digest_equals(*digest, *file.sha1);
  }
  ::close(fd);
  if (intact) return false;
  if (!is_file || (!file.sha1 && !file.size)) return true;
  return discard(file.destination);
}

std::unique_ptr<std::byte[]> read_buffer() { return std::make_unique_for_overwrite<std::byte[]>(kReadBuffer); }

}  // namespace

bool needs_download(const ExpectedFile& file) {
  auto buffer = read_buffer();
  return check(file, std::span(buffer.get(), kReadBuffer));
}

std::vector<bool> files_needing_download(std::span<const ExpectedFile> files, std::stop_token stop) {
  std::vector<const ExpectedFile*> each;
  each.reserve(files.size());
  for (const ExpectedFile& f : files) each.push_back(&f);
  return files_needing_download(std::span<const ExpectedFile* const>(each), stop);
}

std::vector<bool> files_needing_download(std::span<const ExpectedFile* const> files, std::stop_token stop) {
  // Largest first, so a big file never starts last and leaves the other cores idle at the end.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[a]->size.value_or(0) > files[b]->size.value_or(0);
  });
  std::vector<char> result(files.size(), 1);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    auto buffer = read_buffer();
    for (std::size_t k = next++; k < order.size() && !stop.stop_requested(); k = next++) {
      result[order[k]] = check(*files[order[k]], std::span(buffer.get(), kReadBuffer)) ? 1 : 0;
    }
  };
  std::size_t threads =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size());
  std::vector<std::jthread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  pool.clear();  // joins
  return std::vector<bool>(result.begin(), result.end());
}

}  // namespace vornic::launch
