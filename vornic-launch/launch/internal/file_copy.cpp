#include "vornic-launch/launch/internal/file_copy.h"

#include <system_error>

#include "platform/filesystem.h"

namespace vornic::launch::internal {
namespace fs = std::filesystem;

bool copy_is_stale(const fs::path& source, const fs::path& copy) {
  std::error_code ec;
  const auto copy_status = fs::symlink_status(copy, ec);
  if (ec || !fs::is_regular_file(copy_status)) return true;
  const auto source_size = fs::file_size(source, ec);
  if (ec) return true;
  const auto copy_size = fs::file_size(copy, ec);
  if (ec || copy_size != source_size) return true;
  const auto source_time = fs::last_write_time(source, ec);
  if (ec) return true;
  const auto copy_time = fs::last_write_time(copy, ec);
  return ec || copy_time != source_time;
}

tl::expected<void, std::string> copy_keeping_time(const fs::path& source, const fs::path& target) {
  auto temp = platform::unique_temp_path_beside(target);
  if (!temp) return tl::unexpected(temp.error().message);
  std::error_code ec;
  const auto fail = [&](const std::error_code& e) -> tl::expected<void, std::string> {
    std::error_code ignored;
    fs::remove(*temp, ignored);
    return tl::unexpected(e.message());
  };
  fs::copy_file(source, *temp, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ec);
  const auto time = fs::last_write_time(source, ec);
  if (ec) return fail(ec);
  fs::last_write_time(*temp, time, ec);
  if (ec) return fail(ec);
  fs::rename(*temp, target, ec);
  if (ec) return fail(ec);
  return {};
}

}  // namespace vornic::launch::internal
