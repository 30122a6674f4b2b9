#include "src/config/modpack_version_info.h"

#include <filesystem>
#include <optional>

#include "src/config/data_document.h"
#include "src/config/internal/fs.h"
#include "vornic-core/json.h"

namespace quenvar {

namespace fs = std::filesystem;
namespace json = vornic::core::json;

namespace {

// A missing or unreachable document reads as no document.
std::optional<fs::path> versions_document() {
  auto found = locate_data_document("versions.json", process_data_document_places());
  if (!found) return std::nullopt;
  return *found;
}

const json::Value* member(const json::Value* v, std::string_view key) {
  if (!v || v->kind() != json::Value::Kind::Object) return nullptr;
  return v->find(key);
}

const json::Value* first_item(const json::Value* v) {
  if (!v || v->kind() != json::Value::Kind::Array || v->items().empty()) return nullptr;
  return &v->items().front();
}

}  // namespace

ModpackVersionInfo read_modpack_version_info(std::string_view group_id) {
  ModpackVersionInfo info;
  auto path = versions_document();
  if (!path) return info;
  auto text = config_internal::read_file(*path);
  if (!text) return info;
  auto doc = json::parse(*text);
  if (!doc) return info;
  // Looked up key by key, not read as a record: a wrong kind in one place must not hide the
  // other value.
  const json::Value* entry = member(member(&*doc, "modpacks"), group_id);
  if (const json::Value* v = member(entry, "latest_version"); v && v->kind() == json::Value::Kind::String) {
    info.version = v->as_string();
  }
  const json::Value* channel = first_item(member(entry, "channels"));
  const json::Value* version = first_item(member(channel, "versions"));
  if (const json::Value* g = member(version, "game_version"); g && g->kind() == json::Value::Kind::String) {
    info.game_version = g->as_string();
  }
  return info;
}

}  // namespace quenvar
