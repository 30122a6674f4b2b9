#pragma once
// Reusing a file a launch needs from where it already is: another launcher's libraries folder
// or a sibling instance of the same group. A copy is taken only when it matches what the record
// knows of the file (size, SHA-1); it lands under a temporary name and is renamed into place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vornic-launch/error.h"

namespace vornic::launch {

// One line of launch output, without its line break.
using LaunchLog = std::function<void(const std::string& line)>;
// `log` itself, or one that drops every line when none was given.
LaunchLog log_or_silent(const LaunchLog& log);

// What the record that names a file knows of it; absent parts are not checked.
struct LaunchFileCheck {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha1;
};

// True when the path is not a readable regular file, or a size is expected and differs.
bool file_missing_or_size_differs(const std::filesystem::path& path, std::optional<std::uint64_t> expected_size);

// Looks for the destination's file at the same place in a sibling instance: the instance folder
// is the nearest ancestor whose grandparent is named "run" or "modpacks" (ASCII case ignored);
// its siblings are tried in name order. True when a matching copy was placed; errors
// "读取实例缓存目录失败: {e}", "创建缓存目标目录失败: {e}", "复用实例缓存文件失败: {e}".
Result<bool> reuse_cached_instance_file(const std::filesystem::path& destination, const LaunchFileCheck& check,
                                        const LaunchLog& log);

// Copies the file from the first of `roots` that holds it, at its place below the destination's
// deepest "libraries" ancestor, when it matches the check. Errors "创建库缓存目标目录失败: {e}",
// "复用外层 libraries 文件失败: {e}".
Result<bool> reuse_external_library(const std::filesystem::path& destination, const LaunchFileCheck& check,
                                    const std::vector<std::filesystem::path>& roots, const LaunchLog& log);

}  // namespace vornic::launch
