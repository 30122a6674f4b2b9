#include "vornic-launch/launch/json_documents.h"

#include <utility>

namespace vornic::launch {

const JsonDocument& JsonDocuments::read(const std::filesystem::path& path) {
  auto found = read_.find(path);
  if (found != read_.end()) return found->second.document;
  std::string bytes;
  JsonDocument document = loaders::read_json_file(path, &bytes);
  std::optional<std::string> text;
  if (document || !document.error().unreadable) text = std::move(bytes);
  return read_.emplace(path, Read{std::move(document), std::move(text)}).first->second.document;
}

const std::string* JsonDocuments::text(const std::filesystem::path& path) const {
  auto found = read_.find(path);
  return found == read_.end() || !found->second.text ? nullptr : &*found->second.text;
}

void JsonDocuments::keep(const std::filesystem::path& path, nlohmann::ordered_json document) {
  read_.insert_or_assign(path, Read{std::move(document), std::nullopt});
}

void JsonDocuments::forget(const std::filesystem::path& path) { read_.erase(path); }

}  // namespace vornic::launch
