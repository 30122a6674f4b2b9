#include "vornic-launch/launch/internal/json_file.h"

#include <atomic>

#include "platform/filesystem.h"
#include "vornic-core/json.h"

namespace vornic::launch {
namespace {

std::atomic<std::size_t> parses{0};

}  // namespace

std::size_t json_document_parses() { return parses.load(); }

// Here, beside the reader it wraps, so the two stay one unit.
const JsonDocument& JsonDocuments::read(const std::filesystem::path& path) {
  auto found = read_.find(path);
  if (found == read_.end()) found = read_.emplace(path, internal::read_json_file(path)).first;
  return found->second;
}

void JsonDocuments::forget(const std::filesystem::path& path) { read_.erase(path); }

}  // namespace vornic::launch

namespace vornic::launch::internal {

tl::expected<nlohmann::ordered_json, JsonFileFailure> read_json_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (!text) return tl::unexpected(JsonFileFailure{true, text.error().message, text.error().code});
  ++parses;
  auto value = core::json::parse(*text);
  if (!value) return tl::unexpected(JsonFileFailure{false, value.error().message, 0, text->empty()});
  return value->to_nlohmann();
}

const nlohmann::ordered_json* member(const nlohmann::ordered_json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const nlohmann::ordered_json& j, std::string_view key) {
  const nlohmann::ordered_json* m = member(j, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace vornic::launch::internal
