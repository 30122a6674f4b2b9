#include "vornic-launch/launch/json_documents.h"

#include "vornic-launch/launch/internal/json_file.h"

namespace vornic::launch {

const JsonDocument& JsonDocuments::read(const std::filesystem::path& path) {
  auto found = read_.find(path);
  if (found == read_.end()) found = read_.emplace(path, internal::read_json_file(path)).first;
  return found->second;
}

void JsonDocuments::forget(const std::filesystem::path& path) { read_.erase(path); }

}  // namespace vornic::launch
