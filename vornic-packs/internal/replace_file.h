#pragma once
// Writing a file of an instance by filling a unique temporary name beside it and renaming that
// over it: a hard link or symbolic link already at the target is replaced, never written
// through, and a fill that fails leaves whatever was there before. Only this library includes it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace vornic::packs::internal {

struct ReplaceFailure {
  enum class Stage { Create, Write, Read };
  Stage stage = Stage::Write;
  std::string detail;
};

// Takes each chunk of the new content; false stops the fill (the reason is kept for the result).
using ChunkTaker = std::function<bool(std::span<const std::byte>)>;
// Hands the new content to `take` chunk by chunk; yields a read error text, or nothing.
using ContentFill = std::function<std::optional<std::string>(const ChunkTaker& take)>;

// A test's failing disk: asked before each block is written; a non-zero error number fails that
// write with it.
using WriteFault = std::function<int()>;

// Fills a fresh temporary file beside `target` from `fill`, then renames it over `target`. On
// failure the temporary file is removed and `target` is as it was.
tl::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target, const ContentFill& fill,
                                                const WriteFault& write_fault = {});

}  // namespace vornic::packs::internal
