#include "vornic-packs/internal/file_below_a_file.h"

#include <filesystem>

namespace vornic::packs::internal {

std::optional<FileBelowAFile> file_below_a_file(const std::set<std::string>& files) {
  for (const std::string& rel : files) {
    for (auto above = std::filesystem::path(rel).parent_path(); !above.empty(); above = above.parent_path()) {
      if (files.contains(above.generic_string())) return FileBelowAFile{above.generic_string(), rel};
    }
  }
  return std::nullopt;
}

}  // namespace vornic::packs::internal
