#include "vornic-launch/installer/verifier.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "vornic-core/sha.h"

namespace vornic::launch {
namespace fs = std::filesystem;

bool needs_download(const ExpectedFile& file) {
  std::error_code ec;
  auto status = fs::status(file.destination, ec);
  if (ec || !fs::is_regular_file(status)) return true;
  if (!file.sha1 && !file.size) return true;

  bool intact = true;
  if (file.size) {
    auto size = fs::file_size(file.destination, ec);
    intact = !ec && size == *file.size;
  }
  if (intact && file.sha1) {
    auto digest = core::sha_hex_file(core::DigestKind::Sha1, file.destination);
    intact = digest && core::digest_equals(*digest, *file.sha1);
  }
  if (intact) return false;
  fs::remove(file.destination, ec);  // ignored: the download replaces the file anyway
  return true;
}

std::vector<bool> files_needing_download(std::span<const ExpectedFile> files, std::stop_token stop) {
  std::vector<char> result(files.size(), 1);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size() && !stop.stop_requested(); i = next++) {
      result[i] = needs_download(files[i]) ? 1 : 0;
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
