/*
 * Finds the first pack file that lies below another pack file or a folder, by walking each name's
 * ancestors against the set of files, and words the message that names such a pair.
 */
#include "vornic-packs/internal/file_below_a_file.h"

#include <filesystem>

#include <fmt/format.h>

#include "platform/log_sink.h"

namespace vornic::packs::internal {

std::optional<FileBelowAFile> file_below_a_file(const std::set<std::string>& files,
                                                const std::set<std::string>& folders) {
  std::set<std::string> deeper = files;
  // With "/" at its end a folder's first step up is its own name.
  for (const std::string& folder : folders) deeper.insert(folder + "/");
  for (const std::string& rel : deeper) {
    // Every ancestor is tried, nearest first: "a/b/c" checks "a/b", then "a". The set is sorted,
    // so the first clash found is the same on every run.
    for (auto above = std::filesystem::path(rel).parent_path(); !above.empty(); above = above.parent_path()) {
      if (files.contains(above.generic_string())) return FileBelowAFile{above.generic_string(), rel};
    }
  }
  return std::nullopt;
}

std::string in_the_way_text(const std::string& above, const std::string& below, std::string_view why) {
  return fmt::format("{} 挡在 {} 的路径上: 它{}", platform::log_quoted(above), platform::log_quoted(below), why);
}

}  // namespace vornic::packs::internal
