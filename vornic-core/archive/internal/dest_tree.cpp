/*
 * Keeps all writes below one root through directory descriptors. DestTree resolves a path by
 * finding the deepest directory already in its cache, keyed by the "/"-joined path, then opening
 * or creating the rest with openat and O_NOFOLLOW. Files are written under a fresh temporary name
 * and take their own name only when PendingFile::commit renames them. The cache is emptied when
 * full, so a descriptor from directory() lasts only until the next call; callers that must keep
 * one take a duplicate or a shared copy.
 */
#include "vornic-core/archive/internal/dest_tree.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <vector>

#include "vornic-core/hex.h"

namespace vornic::core::internal {
namespace {

// Reaching this count empties the whole cache rather than evicting one entry.
constexpr std::size_t kMaxOpenDirectories = 64;

}  // namespace

std::error_code last_errno() { return std::error_code(errno, std::system_category()); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { close(); }

std::error_code UniqueFd::close() {
  if (fd_ < 0) return {};
  // fd_ is cleared before the call, so the descriptor is never closed twice. An interrupted close
  // counts as success.
  const int r = ::close(std::exchange(fd_, -1));
  return (r != 0 && errno != EINTR) ? last_errno() : std::error_code{};
}

FsResult<DestTree> DestTree::open(const std::filesystem::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return tl::unexpected(last_errno());
  return DestTree(std::move(fd));
}

FsResult<int> DestTree::open_child(int parent, const std::string& name, bool create, bool& made) {
  // made is true only when mkdirat itself succeeded, so errno below is still its error. On EEXIST
  // the existing entry is opened, and O_NOFOLLOW with O_DIRECTORY makes a link or file there fail.
  made = create && ::mkdirat(parent, name.c_str(), 0777) == 0;
  if (create && !made && errno != EEXIST) return tl::unexpected(last_errno());
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(last_errno());
  return fd;
}

FsResult<const std::shared_ptr<const UniqueFd>*> DestTree::walk(std::span<const std::string> components,
                                                                  bool create) {
  // Find the deepest directory already open on this path, then walk down from it.
  std::string key;
  // keys[i] is the path of the first i+1 components: {"a","b","c"} gives "a", "a/b" and "a/b/c".
  std::vector<std::string> keys;
  keys.reserve(components.size());
  for (const auto& c : components) {
    if (!key.empty()) key.push_back('/');
    key += c;
    keys.push_back(key);
  }
  // With "a/b" cached but not "a/b/c", the search stops at done = 2 and only "c" is opened. With
  // nothing cached, or no components, it starts at the root.
  std::size_t done = components.size();
  const std::shared_ptr<const UniqueFd>* at = &root_;
  while (done > 0) {
    auto it = opened_.find(keys[done - 1]);
    if (it != opened_.end()) {
      at = &it->second;
      break;
    }
    --done;
  }
  for (std::size_t i = done; i < components.size(); ++i) {
    bool made = false;
    auto child = open_child((*at)->get(), components[i], create, made);
    if (!child) return tl::unexpected(child.error());
    if (made && made_ != nullptr) made_->push_back(keys[i]);
    auto handle = std::make_shared<const UniqueFd>(*child);
    // The parent's descriptor was already used above. A descriptor still held through
    // shared_directory stays open after the clear.
    if (opened_.size() >= kMaxOpenDirectories) opened_.clear();  // `handle` keeps the walk's own folder
    at = &opened_.insert_or_assign(keys[i], std::move(handle)).first->second;
  }
  return at;
}

FsResult<int> DestTree::directory(std::span<const std::string> components, bool create) {
  auto at = walk(components, create);
  if (!at) return tl::unexpected(at.error());
  return (**at)->get();
}

FsResult<std::shared_ptr<const UniqueFd>> DestTree::shared_directory(std::span<const std::string> components) {
  auto at = walk(components, true);
  if (!at) return tl::unexpected(at.error());
  return **at;
}

PendingFile::~PendingFile() {
  // A moved-from file has no folder descriptor and removes nothing.
  if (committed_ || !dir_) return;
  file_.close();
  ::unlinkat(dir_.get(), temp_name_.c_str(), 0);
}

std::error_code PendingFile::commit() {
  // Closing first reports a late write error before the file gets its name. On failure the
  // temporary file stays for the destructor to remove.
  if (auto ec = file_.close()) return ec;
  if (::renameat(dir_.get(), temp_name_.c_str(), dir_.get(), name_.c_str()) != 0) return last_errno();
  committed_ = true;
  return {};
}

FsResult<TempFile> create_temp_file(int dir_fd, const std::string& name, mode_t mode) {
  struct stat st{};
  // Only a link at the final name is refused. When fstatat fails, for example because nothing is
  // there yet, creation goes on.
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return tl::unexpected(std::error_code(ELOOP, std::system_category()));
  }
  for (int attempt = 0;; ++attempt) {
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
      return tl::unexpected(last_errno());
    }
    // The process id tells a sweep a dead extraction's file from a live one's.
    std::string temp = ".extract-" + std::to_string(::getpid()) + "-";
    temp += hex_encode(random, HexCase::Lower);
    temp += ".tmp";
    UniqueFd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return TempFile{std::move(fd), std::move(temp)};
    // Only a name collision is retried, nine attempts in all; any other error ends at once.
    if (errno != EEXIST || attempt >= 8) return tl::unexpected(last_errno());
  }
}

FsResult<PendingFile> DestTree::create_file(int dir_fd, const std::string& name, mode_t mode) {
  // The folder descriptor is held by the file, as the tree may close its own on the next call.
  UniqueFd dir(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return tl::unexpected(last_errno());
  auto temp = create_temp_file(dir.get(), name, mode);
  if (!temp) return tl::unexpected(temp.error());
  return PendingFile(std::move(dir), std::move(temp->fd), std::move(temp->temp_name), name);
}

std::error_code DestTree::make_symlink(int dir_fd, const std::string& name, const std::string& target) {
  // When the name exists, only a link there is removed and made again; anything else gives EEXIST.
  if (::symlinkat(target.c_str(), dir_fd, name.c_str()) == 0) return {};
  if (errno != EEXIST) return last_errno();
  struct stat st{};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_errno();
  if (!S_ISLNK(st.st_mode)) return std::error_code(EEXIST, std::system_category());
  if (::unlinkat(dir_fd, name.c_str(), 0) != 0) return last_errno();
  if (::symlinkat(target.c_str(), dir_fd, name.c_str()) != 0) return last_errno();
  return {};
}

std::error_code DestTree::make_hardlink(std::span<const std::string> from,
                                        std::span<const std::string> to) {
  // The lookup runs without create, so a missing folder on the from side fails instead of being
  // made.
  auto from_dir = directory(from.first(from.size() - 1), false);
  if (!from_dir) return from_dir.error();
  // The next directory() call may close the cached descriptor, so hold a copy.
  UniqueFd from_fd(::fcntl(*from_dir, F_DUPFD_CLOEXEC, 0));
  if (!from_fd) return last_errno();
  auto to_dir = directory(to.first(to.size() - 1));
  if (!to_dir) return to_dir.error();
  // With flags 0, linkat does not follow a link at from.
  if (::linkat(from_fd.get(), from.back().c_str(), *to_dir, to.back().c_str(), 0) != 0) return last_errno();
  return {};
}

FsResult<std::optional<std::string>> DestTree::link_text(std::span<const std::string> components) {
  auto dir = directory(components.first(components.size() - 1), false);
  if (!dir) return tl::unexpected(dir.error());
  struct stat st{};
  if (::fstatat(*dir, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return tl::unexpected(last_errno());
  }
  if (!S_ISLNK(st.st_mode)) return std::nullopt;
  std::array<char, PATH_MAX> text{};
  const ssize_t n = ::readlinkat(*dir, components.back().c_str(), text.data(), text.size());
  if (n < 0) return tl::unexpected(last_errno());
  // readlinkat does not terminate the text and cuts it at the buffer's size. A result that fills
  // the buffer may therefore be cut, so it is refused.
  if (static_cast<std::size_t>(n) >= text.size()) {
    return tl::unexpected(std::error_code(ENAMETOOLONG, std::system_category()));
  }
  return std::string(text.data(), static_cast<std::size_t>(n));
}

}  // namespace vornic::core::internal
