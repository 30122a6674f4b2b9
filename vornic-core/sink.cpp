#include "vornic-core/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"

namespace vornic::core {

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

Result<void> write_all(int fd, const std::byte* data, std::size_t size, const std::filesystem::path& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ErrorKind::Io, fmt::format("cannot write {}: {}", path.string(), os_error(errno)));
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
  data_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  return {};
}

Result<void> MemorySink::commit() {
  committed_ = true;
  return {};
}

void MemorySink::abort() noexcept {
  data_.clear();
  committed_ = false;
}

FileSink::FileSink(std::filesystem::path target) : target_(std::move(target)) {}

FileSink::~FileSink() { abort(); }

Result<void> FileSink::open() {
  abort();
  std::error_code ec;
  std::filesystem::path parent = target_.parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("cannot create {}: {}", parent.string(), ec.message()));
  }
  for (int tries = 0; tries < 16; ++tries) {
    auto beside = platform::unique_temp_path_beside(target_);
    if (!beside) return fail(ErrorKind::Io, fmt::format("cannot name a temporary file beside {}: {}", target_.string(), beside.error().message));
    std::filesystem::path temp = std::move(*beside);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(temp);
      buffer_.clear();
      buffer_.reserve(kBufferSize);
      return {};
    }
    if (errno != EEXIST) {
      return fail(ErrorKind::Io, fmt::format("cannot create {}: {}", temp.string(), os_error(errno)));
    }
  }
  return fail(ErrorKind::Io, fmt::format("cannot create a temporary file beside {}", target_.string()));
}

Result<void> FileSink::write(std::span<const std::byte> chunk) {
  if (fd_ < 0) return fail(ErrorKind::Io, fmt::format("{} is not open", target_.string()));
  if (buffer_.size() + chunk.size() > kBufferSize) {
    if (auto r = flush(); !r) return r;
    if (chunk.size() >= kBufferSize) return write_all(fd_, chunk.data(), chunk.size(), temp_);
  }
  buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
  return {};
}

Result<void> FileSink::flush() {
  if (fd_ < 0) return fail(ErrorKind::Io, fmt::format("{} is not open", target_.string()));
  auto r = write_all(fd_, buffer_.data(), buffer_.size(), temp_);
  buffer_.clear();
  return r;
}

Result<void> FileSink::commit() {
  if (auto r = flush(); !r) {
    abort();
    return r;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    int err = errno;
    abort();
    return fail(ErrorKind::Io, fmt::format("cannot write {}: {}", temp_.string(), os_error(err)));
  }
  std::error_code ec;
  std::filesystem::rename(temp_, target_, ec);
  if (ec) {
    abort();
    return fail(ErrorKind::Io, fmt::format("cannot move {} to {}: {}", temp_.string(), target_.string(), ec.message()));
  }
  temp_.clear();
  return {};
}

void FileSink::abort() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

}  // namespace vornic::core
