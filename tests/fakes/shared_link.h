#pragma once
// A slow link that several answers of a fake server share: the bodies that name it go out a
// chunk at a time, at most `bytes_per_second` in all across their connections, so each of several
// downloads at once sees a share of the rate while together they see all of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vornic::fakes {

class SharedLink {
 public:
  explicit SharedLink(std::uint64_t bytes_per_second) : rate_(bytes_per_second) {}

  // The instant `n` more bytes may go out. The schedule runs from the first chunk on, so a sender
  // that a busy machine made late catches up and the rate holds on average.
  std::chrono::steady_clock::time_point reserve(std::size_t n);

 private:
  std::mutex mutex_;
  std::uint64_t rate_;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t reserved_ = 0;
};

}  // namespace vornic::fakes
