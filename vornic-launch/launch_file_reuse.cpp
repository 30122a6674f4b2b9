/*
 * Finds a file the launch needs where it already exists and copies it into place, either from a
 * sibling instance folder of the same group or from below another launcher's libraries folder.
 * Both searches take the destination's path relative to an anchor folder, try candidate sources in
 * a fixed order, and hand each one to copy_checked. copy_checked streams the bytes through the
 * record's size and SHA-1 validators into a FileSink and commits only when every validator
 * accepts. A candidate that fails the check is skipped, while an I/O failure ends the search with
 * an error.
 */
#include "vornic-launch/launch_file_reuse.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "vornic-core/sink.h"
#include "vornic-core/text.h"
#include "vornic-core/validator.h"

namespace vornic::launch {

namespace fs = std::filesystem;
namespace core = vornic::core;

// Lets callers log without testing first; calling an empty std::function would throw
// std::bad_function_call.
LaunchLog log_or_silent(const LaunchLog& log) {
  if (log) return log;
  return [](const std::string&) {};
}

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

}  // namespace

bool file_missing_or_size_differs(const fs::path& path, std::optional<std::uint64_t> expected_size) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  // A status error, including a path that does not exist, or a non-regular file such as a
  // directory counts as missing.
  if (ec || !fs::is_regular_file(status)) return true;
  // Without an expected size, any regular file is accepted.
  if (!expected_size) return false;
  auto size = fs::file_size(path, ec);
  return ec || size != *expected_size;
}

namespace {

// Copies `source` over `destination` when it passes `check`: true when placed, false when it did
// not match (nothing changed), or the copy's error text.
Result<bool> copy_checked(const fs::path& source, const fs::path& destination, const LaunchFileCheck& check) {
  // Size and SHA-1 checks are added only for the parts the record has; with neither, any readable
  // file is copied.
  std::vector<std::unique_ptr<core::Validator>> validators;
  if (check.size) validators.push_back(std::make_unique<core::SizeValidator>(*check.size));
  if (check.sha1) validators.push_back(std::make_unique<core::DigestValidator>(core::DigestKind::Sha1, *check.sha1));
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(ErrorKind::Io, fmt::format("{}: {}", source.string(), os_error(errno)));
  // Closes the descriptor on every return below, including the early false and error returns.
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  core::FileSink sink(destination);
  if (auto r = sink.open(); !r) return tl::unexpected(r.error());
  std::vector<std::byte> buffer(256 * 1024);
  // Each 256 KiB chunk goes to the validators before the sink, so a chunk that already breaks the
  // check is never written.
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ErrorKind::Io, fmt::format("{}: {}", source.string(), os_error(errno)));
    if (n == 0) break;
    std::span<const std::byte> chunk(buffer.data(), static_cast<std::size_t>(n));
    for (auto& v : validators) {
      if (!v->update(chunk)) return false;  // larger than the record says: not this file
    }
    if (auto r = sink.write(chunk); !r) return tl::unexpected(r.error());
  }
  // finish gives the verdicts that need the whole file, such as the digest, which no single chunk
  // can decide.
  for (auto& v : validators) {
    if (!v->finish()) return false;
  }
  // Only a file that every validator accepted is committed; the earlier false returns leave the
  // sink uncommitted.
  if (auto r = sink.commit(); !r) return tl::unexpected(r.error());
  return true;
}

}  // namespace

Result<bool> reuse_cached_instance_file(const fs::path& destination, const LaunchFileCheck& check,
                                        const LaunchLog& log) {
  fs::path instance;
  // For run/packs/inst1/mods/a.jar the walk tests a.jar, then mods, then inst1, whose grandparent
  // is run, so the instance is inst1, the group is run/packs and the relative path is mods/a.jar.
  // The loop stops at the root, where parent_path returns the path itself.
  for (fs::path a = destination; a.has_relative_path() && a != a.parent_path(); a = a.parent_path()) {
    fs::path grandparent = a.parent_path().parent_path();
    std::string name = grandparent.filename().string();
    if (core::ascii_iequals(name, "run") || core::ascii_iequals(name, "modpacks")) {
      instance = a;
      break;
    }
  }
  if (instance.empty()) return false;
  fs::path relative = destination.lexically_relative(instance);
  // A destination that is the instance folder itself names no file inside it.
  if (relative.empty() || relative == ".") return false;
  fs::path group = instance.parent_path();
  std::error_code ec;
  fs::directory_iterator it(group, ec);
  // A group folder that cannot be opened means there is nothing to reuse, not an error.
  if (ec) return false;
  std::vector<fs::path> siblings;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ErrorKind::Io, fmt::format("读取实例缓存目录失败: {}", ec.message()));
    siblings.push_back(it->path());
  }
  // Catches an increment error that ended the loop before the body could report it.
  if (ec) return fail(ErrorKind::Io, fmt::format("读取实例缓存目录失败: {}", ec.message()));
  // Sorting makes the choice among several matching siblings repeatable: the first in name order
  // wins.
  std::sort(siblings.begin(), siblings.end());
  for (const fs::path& sibling : siblings) {
    if (sibling == instance || !fs::is_directory(sibling, ec)) continue;
    fs::path source = sibling / relative;
    if (!fs::is_regular_file(source, ec)) continue;
    // The destination's folder is created only once a candidate file exists, so a search that
    // finds nothing leaves the tree untouched.
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("创建缓存目标目录失败: {}", ec.message()));
    auto copied = copy_checked(source, destination, check);
    if (!copied) return fail(copied.error().kind, fmt::format("复用实例缓存文件失败: {}", copied.error().message));
    if (!*copied) continue;  // a copy that differs from the record is not the file we need
    log(fmt::format("[LAUNCH] 复用本地实例缓存: {} -> {}", source.string(), destination.string()));
    return true;
  }
  return false;
}

Result<bool> reuse_external_library(const fs::path& destination, const LaunchFileCheck& check,
                                    const std::vector<fs::path>& roots, const LaunchLog& log) {
  fs::path libraries;
  // Starts at the parent so a file that is itself named libraries is not taken as the anchor.
  // Example: game/libraries/org/ow2/asm/asm/9.6/asm-9.6.jar gives org/ow2/asm/asm/9.6/asm-9.6.jar,
  // which is then looked for under each root in order.
  for (fs::path a = destination.parent_path(); a.has_relative_path() && a != a.parent_path(); a = a.parent_path()) {
    if (core::ascii_iequals(a.filename().string(), "libraries")) {
      libraries = a;
      break;
    }
  }
  if (libraries.empty()) return false;
  fs::path relative = destination.lexically_relative(libraries);
  std::error_code ec;
  for (const fs::path& root : roots) {
    fs::path source = root / relative;
    if (!fs::is_regular_file(source, ec)) continue;
    // A cheap size comparison rejects a wrong copy before it is read for the digest.
    if (check.size && fs::file_size(source, ec) != *check.size) continue;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail(ErrorKind::Io, fmt::format("创建库缓存目标目录失败: {}", ec.message()));
    auto copied = copy_checked(source, destination, check);
    if (!copied) return fail(copied.error().kind, fmt::format("复用外层 libraries 文件失败: {}", copied.error().message));
    if (!*copied) continue;  // the SHA-1 differs from the record: try the next launcher's copy
    log(fmt::format("[LAUNCH] 复用外层 libraries 文件: {} -> {}", source.string(), destination.string()));
    return true;
  }
  return false;
}

}  // namespace vornic::launch
