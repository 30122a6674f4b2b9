#include "vornic-launch/installer/verifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

struct FileChecks::State {
  // One list as added: its files, the order they are taken in and their answers.
  struct List {
    std::vector<const ExpectedFile*> files;
    std::vector<std::size_t> order;
    std::unique_ptr<char[]> answers;  // 1: must be downloaded
  };

  explicit State(std::stop_token s) : stop(std::move(s)) {}

  // Under the lock: whether a file is waiting, skipping lists already taken whole.
  bool has_work() {
    while (list < lists.size() && pos == lists[list].order.size()) {
      ++list;
      pos = 0;
    }
    return list < lists.size();
  }

  // Checks one waiting file, the lock released meanwhile.
  void check_next(std::unique_lock<std::mutex>& lock, std::span<std::byte> buffer) {
    List& l = lists[list];
    const std::size_t i = l.order[pos++];
    ++taken;
    lock.unlock();
    const bool download = check(*l.files[i], buffer);
    l.answers[i] = download ? 1 : 0;
    lock.lock();
    if (++checked == taken) done.notify_all();
  }

  void run_worker() {
    auto buffer = read_buffer();
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, stop, [&] { return closing || has_work(); });
      if (stop.stop_requested() || !has_work()) return;
      check_next(lock, std::span(buffer.get(), kReadBuffer));
    }
  }

  std::stop_token stop;
  std::mutex mutex;
  std::condition_variable_any wake;  // files added, or no more to come
  std::condition_variable done;      // every file taken so far is checked
  std::deque<List> lists;            // a deque: a list stays in place while others are added
  std::size_t list = 0;              // the next file to take: lists[list].order[pos]
  std::size_t pos = 0;
  std::size_t taken = 0;
  std::size_t checked = 0;
  bool closing = false;  // finish() was called or the checks are being torn down
  std::jthread starter;
  std::vector<std::jthread> workers;  // filled by the starter alone
};

FileChecks::FileChecks(std::size_t max_threads, std::stop_token stop)
    : state_(std::make_unique<State>(std::move(stop))) {
  const std::size_t threads =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(max_threads, 1));
  if (threads == 1) return;  // the caller checks everything in finish()
  // Starting a thread is not free; a helper starts them so that the caller can go on listing.
  state_->starter = std::jthread([s = state_.get(), threads] {
    for (std::size_t t = 1; t < threads; ++t) {
      {
        std::lock_guard lock(s->mutex);
        if (s->stop.stop_requested() || (s->closing && !s->has_work())) return;
      }
      try {
        s->workers.emplace_back([s] { s->run_worker(); });
      } catch (const std::system_error&) {
        return;  // out of threads: those running, and the caller in finish(), do the checks
      }
    }
  });
}

FileChecks::~FileChecks() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    // Files not taken yet are left unchecked.
    state_->list = state_->lists.size();
    state_->pos = 0;
  }
  state_->wake.notify_all();
  if (state_->starter.joinable()) state_->starter.join();
  state_->workers.clear();  // joins
}

void FileChecks::add(std::span<const ExpectedFile* const> files) {
  if (files.empty()) return;
  State::List l;
  l.files.assign(files.begin(), files.end());
  // Largest first, so a big file never starts last and leaves the other cores idle at the end;
  // equal sizes in list order. Sorted by copies of the sizes: the records lie all over memory.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_size(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_size[i] = {files[i]->size.value_or(0), i};
  std::sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  l.order.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) l.order[i] = by_size[i].second;
  l.answers = std::make_unique<char[]>(files.size());
  std::fill_n(l.answers.get(), files.size(), char{1});
  {
    std::lock_guard lock(state_->mutex);
    state_->lists.push_back(std::move(l));
  }
  state_->wake.notify_all();
}

std::vector<bool> FileChecks::finish() {
  State& s = *state_;
  {
    auto buffer = read_buffer();
    std::unique_lock lock(s.mutex);
    s.closing = true;
    s.wake.notify_all();
    while (!s.stop.stop_requested() && s.has_work()) s.check_next(lock, std::span(buffer.get(), kReadBuffer));
    s.done.wait(lock, [&] { return s.checked == s.taken; });  // the threads' last files
  }
  std::vector<bool> answers;
  for (const State::List& l : s.lists) {
    for (std::size_t i = 0; i < l.files.size(); ++i) answers.push_back(l.answers[i] != 0);
  }
  return answers;
}

}  // namespace vornic::launch
