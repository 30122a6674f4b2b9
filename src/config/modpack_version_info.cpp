#include "src/config/modpack_version_info.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "src/config/internal/fs.h"
#include "platform/paths.h"
#include "vornic-core/json.h"

namespace quenvar {

namespace fs = std::filesystem;
namespace json = vornic::core::json;

namespace {

// The document beside a development build (four levels above the executable) or in the
// current directory.
std::optional<fs::path> versions_document() {
  auto exe = vornic::platform::executable_path();
  if (!exe) return std::nullopt;
  fs::path base = *exe;
  for (int i = 0; i < 4; ++i) base = base.parent_path();
  fs::path candidate = base / "data" / "versions.json";
  if (config_internal::exists(candidate)) return candidate;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  candidate = cwd / "data" / "versions.json";
  if (config_internal::exists(candidate)) return candidate;
  return std::nullopt;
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
