/*
 * Opens a file, maps its whole length read-only and closes the descriptor at once. The mapping is
 * left as the only hold on the file. MappedFile owns that mapping: moving hands it over, and the
 * destructor unmaps it.
 */
#include "vornic-java/internal/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vornic::java::internal {
namespace {

tl::unexpected<std::string> map_error(const std::filesystem::path& path, int err) {
  // Example: "cannot map /tmp/a.tar.gz: No such file or directory".
  return tl::unexpected("cannot map " + path.string() + ": " + std::strerror(err));
}

}  // namespace

tl::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return map_error(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    int err = errno;
    ::close(fd);
    return map_error(path, err);
  }
  auto size = static_cast<std::size_t>(st.st_size);
  // mmap rejects a zero length, so an empty file gets null data and size 0, and bytes() is an
  // empty span.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved before close for the same reason.
  int err = errno;
  ::close(fd);  // the mapping keeps the file open
  if (data == MAP_FAILED) return map_error(path, err);
  return MappedFile(static_cast<const std::byte*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  // The source is left empty so its destructor does not unmap the same region a second time.
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
}

}  // namespace vornic::java::internal
