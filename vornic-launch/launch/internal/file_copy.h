#pragma once
// Copies the launch keeps in step with their source (alias copies, Prism client JARs): a copy is
// stale when it is missing or differs in size or modification time, and is replaced through a
// temporary name so a crash never leaves half a file under the real name.

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vornic::launch::internal {

bool copy_is_stale(const std::filesystem::path& source, const std::filesystem::path& copy);

// Copies `source` to a temporary name beside `target`, gives it the source's modification time
// and renames it over `target` (a link at `target` is replaced, never written through).
// Failure: the system's error text.
tl::expected<void, std::string> copy_keeping_time(const std::filesystem::path& source,
                                                  const std::filesystem::path& target);

}  // namespace vornic::launch::internal
