/*
 * Reads a file and parses it as JSON, keeping a process-wide count of parses, and looks up object
 * members for callers.
 */
#include "vornic-loaders/json_file.h"

#include <atomic>

#include "platform/filesystem.h"
#include "vornic-core/json.h"

namespace vornic::loaders {
namespace {

std::atomic<std::size_t> parses{0};

}  // namespace

std::size_t json_document_parses() { return parses.load(); }

const nlohmann::ordered_json* json_member(const nlohmann::ordered_json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

JsonDocument read_json_file(const std::filesystem::path& path, std::string* bytes) {
  auto text = platform::read_file(path);
  if (!text) return tl::unexpected(JsonFileFailure{true, text.error().message, text.error().code});
  // The count goes up before parsing, so a file that is read but is not JSON still counts.
  ++parses;
  auto value = core::json::parse(*text);
  JsonDocument document = value ? JsonDocument(value->to_nlohmann())
                                : tl::unexpected(JsonFileFailure{false, value.error().message, 0, text->empty()});
  // The bytes are handed back even when parsing failed.
  if (bytes) *bytes = std::move(*text);
  return document;
}

}  // namespace vornic::loaders
