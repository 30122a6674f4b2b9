#pragma once
// The Java executable chosen per required major, kept for the life of the process and mirrored
// in one small file per major so later launches skip the search. It lives in this library, not
// with the Java commands, so the application's Services hold it without src/java.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/log_sink.h"

namespace vornic::java {

// Required major -> Java executable. One object lives for the whole process (the application
// builds it once and hands it to every launch); entries are added or replaced, never removed.
class JavaPathCache {
 public:
  std::optional<std::filesystem::path> find(std::uint8_t major) const;
  void insert(std::uint8_t major, std::filesystem::path path);

 private:
  mutable std::mutex mutex_;  // held for one lookup or insertion, never across file work
  std::map<std::uint8_t, std::filesystem::path> paths_;
};

// cache_dir / "launch" / "java-{major}.path".
std::filesystem::path java_path_cache_file(const std::filesystem::path& cache_dir,
                                           std::uint8_t major);

// Reads the mirror of `major`: the file's text with surrounding white space trimmed. Absent
// (nullopt) when the file cannot be read or is not valid UTF-8.
std::optional<std::filesystem::path> read_java_path_mirror(const std::filesystem::path& cache_dir,
                                                           std::uint8_t major);

// Records the pair in `cache` and in the mirror file (its whole content is the path, no line
// end, replaced atomically). Failures to write are only logged: "[LAUNCH] 写入 Java 缓存目录失败:
// {e}" when the folder cannot be made, "[LAUNCH] 写入 Java 路径缓存失败: {e}" when the file cannot.
void store_java_path_cache(JavaPathCache& cache, const std::filesystem::path& cache_dir,
                           std::uint8_t major, const std::filesystem::path& path,
                           const platform::LogSink& log);

}  // namespace vornic::java
