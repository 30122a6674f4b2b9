/*
 * Keeps the chosen Java executable per major in a mutex-guarded map and mirrors each choice into a
 * file under cache_dir/launch. store_java_path_cache writes both places, and read_java_path_mirror
 * reads the file back on a later run. A failed file write leaves the in-memory entry in place.
 */
#include "vornic-java/java_path_cache.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-java/path_text.h"

namespace vornic::java {
namespace fs = std::filesystem;

std::optional<fs::path> JavaPathCache::find(std::uint8_t major) const {
  std::lock_guard lock(mutex_);
  auto it = paths_.find(major);
  if (it == paths_.end()) return std::nullopt;
  // Returns a copy, so the caller holds no reference into the map once the lock is released.
  return it->second;
}

void JavaPathCache::insert(std::uint8_t major, fs::path path) {
  std::lock_guard lock(mutex_);
  // A second insert for the same major replaces the earlier path.
  paths_[major] = std::move(path);
}

fs::path java_path_cache_file(const fs::path& cache_dir, std::uint8_t major) {
  // Example: major 8 gives cache_dir/launch/java-8.path.
  return cache_dir / "launch" / fmt::format("java-{}.path", static_cast<unsigned>(major));
}

std::optional<fs::path> read_java_path_mirror(const fs::path& cache_dir, std::uint8_t major) {
  auto text = vornic::platform::read_file(java_path_cache_file(cache_dir, major));
  if (!text || !vornic::java::is_valid_utf8(*text)) return std::nullopt;
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  std::string_view trimmed = *text;
  std::size_t start = trimmed.find_first_not_of(kBlank);
  // A file of only white space gives an empty path rather than nullopt, so callers must treat an
  // empty path as no choice.
  if (start == std::string_view::npos) return fs::path();
  // Example: "  /opt/java\n" has its first non-blank at 2 and last at 10, so the length is 10 - 2
  // + 1 = 9, giving "/opt/java".
  trimmed = trimmed.substr(start, trimmed.find_last_not_of(kBlank) - start + 1);
  return fs::path(std::string(trimmed));
}

void store_java_path_cache(JavaPathCache& cache, const fs::path& cache_dir, std::uint8_t major,
                           const fs::path& path, const platform::LogSink& log) {
  // The map is updated before any file work, so this process reuses the path even if the write
  // below fails.
  cache.insert(major, path);
  fs::path file = java_path_cache_file(cache_dir, major);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    log(fmt::format("[LAUNCH] 写入 Java 缓存目录失败: {}", ec.message()));
    return;
  }
  // Writes path.native(): the raw path with no line end.
  if (auto written = vornic::platform::write_file_atomic(file, path.native()); !written) {
    log(fmt::format("[LAUNCH] 写入 Java 路径缓存失败: {}", written.error().message));
  }
}

}  // namespace vornic::java
