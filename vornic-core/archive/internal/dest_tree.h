#pragma once
// Writing below one directory through directory descriptors: every component is opened with
// O_NOFOLLOW, so a symbolic link already on disk is never followed and nothing lands outside.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace vornic::core::internal {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports a failed close (the last chance to hear of a failed write).
  std::error_code close();

 private:
  int fd_ = -1;
};

template <class T>
using FsResult = tl::expected<T, std::error_code>;

// A file being written under a unique temporary name in its folder. commit() renames it over the
// final name, so a file already there (perhaps a hard link sharing its inode with a file
// elsewhere) is replaced, never written into. Dropped uncommitted, the temporary file goes.
class PendingFile {
 public:
  PendingFile(UniqueFd dir, UniqueFd file, std::string temp_name, std::string name)
      : dir_(std::move(dir)), file_(std::move(file)), temp_name_(std::move(temp_name)), name_(std::move(name)) {}
  PendingFile(PendingFile&&) noexcept = default;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();
  int get() const { return file_.get(); }
  // Closes the file (reporting a failed close) and renames it into place.
  std::error_code commit();

 private:
  UniqueFd dir_;
  UniqueFd file_;
  std::string temp_name_;
  std::string name_;
  bool committed_ = false;
};

std::error_code last_errno();

// A new file under a unique temporary name in `dir_fd`, opened for writing with O_EXCL and
// O_NOFOLLOW; the name goes back with the descriptor. Fails with ELOOP where `name` is a link
// (refused as opening it without following would be, not replaced).
struct TempFile {
  UniqueFd fd;
  std::string temp_name;
};
FsResult<TempFile> create_temp_file(int dir_fd, const std::string& name, mode_t mode);

// The tree below one root directory. Components handed in are single normal names (no "/", not
// "." or ".."); callers make them so.
class DestTree {
 public:
  // Opens `root` (the caller's own path, followed as given); it must be a directory.
  static FsResult<DestTree> open(const std::filesystem::path& root);

  // The directory at `components` below the root, created (mode 0777 less umask) where missing
  // unless `create` is false. The descriptor stays owned by the tree and is valid until the next
  // call. Fails with ELOOP/ENOTDIR where a component on disk is a link or not a directory.
  FsResult<int> directory(std::span<const std::string> components, bool create = true);

  // The same directory as a shared descriptor, which stays open while anyone holds it (files
  // written on other threads keep their folder this way).
  FsResult<std::shared_ptr<const UniqueFd>> shared_directory(std::span<const std::string> components);

  // Starts the regular file `name` in `dir_fd`: written under a temporary name until committed.
  // Fails with ELOOP where `name` is a link.
  FsResult<PendingFile> create_file(int dir_fd, const std::string& name, mode_t mode);

  // Creates the link `name` -> `target` in `dir_fd`, replacing a link (only a link) of that name.
  std::error_code make_symlink(int dir_fd, const std::string& name, const std::string& target);

  // Hard-links the existing entry at `from` as `to` (both non-empty paths below the root); no
  // link is followed and no directory is created on the `from` side.
  std::error_code make_hardlink(std::span<const std::string> from, std::span<const std::string> to);

  // The text of the link at `components` (a non-empty path below the root); nullopt when the
  // entry there is no link. No link is followed on the way. ENOENT when nothing is there.
  FsResult<std::optional<std::string>> link_text(std::span<const std::string> components);

  // From now on every directory this tree creates is added to `made` by its path below the root
  // ("/" joined); one that stood already is not. Null stops it.
  void record_made_directories(std::vector<std::string>* made) { made_ = made; }

 private:
  explicit DestTree(UniqueFd root) : root_(std::make_shared<const UniqueFd>(std::move(root))) {}
  // `made` is set when the directory was created here.
  FsResult<int> open_child(int parent, const std::string& name, bool create, bool& made);
  FsResult<const std::shared_ptr<const UniqueFd>*> walk(std::span<const std::string> components, bool create);

  std::shared_ptr<const UniqueFd> root_;
  // Directories already opened, by their joined relative path; bounded to spare descriptors.
  std::unordered_map<std::string, std::shared_ptr<const UniqueFd>> opened_;
  std::vector<std::string>* made_ = nullptr;
};

}  // namespace vornic::core::internal
