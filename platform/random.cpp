#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vornic::platform {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return fail(fmt::format("getrandom failed: {}", std::strerror(err)), err);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace vornic::platform
