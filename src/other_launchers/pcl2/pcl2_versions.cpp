#include "src/other_launchers/pcl2/pcl2_versions.h"

#include <optional>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/lifetime.h"
#include "vornic-core/utf8.h"

namespace quenvar {

namespace fs = std::filesystem;
namespace json = vornic::core::json;

namespace {

std::optional<json::Value> read_json(const fs::path& file) {
  auto text = vornic::platform::read_file(file);
  if (!text || !vornic::core::is_valid_utf8(*text)) return std::nullopt;
  auto doc = json::parse(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

const std::string* string_member(const json::Value& doc, std::string_view key) {
  if (doc.kind() != json::Value::Kind::Object) return nullptr;
  const json::Value* v = doc.find(key);
  return v && v->kind() == json::Value::Kind::String ? &v->as_string() : nullptr;
}

bool starts_with_digit(std::string_view s) { return !s.empty() && s.front() >= '0' && s.front() <= '9'; }

std::string_view before_dash(std::string_view s VORNIC_LIFETIMEBOUND) { return s.substr(0, s.find('-')); }

}  // namespace

bool is_pcl2_version(const fs::path& folder, std::string_view name) {
  std::string base(name);
  fs::path document = folder / (base + ".json");
  if (vornic::platform::is_file(document) && vornic::platform::is_file(folder / (base + ".jar"))) {
    if (auto doc = read_json(document); doc && string_member(*doc, "mainClass")) return true;
  }
  return vornic::platform::is_dir(folder / "PCL");
}

Pcl2VersionTexts pcl2_version_texts(const fs::path& folder, std::string_view name) {
  std::string v(name);
  auto doc = read_json(folder / (v + ".json"));
  if (!doc) {
    std::string_view head = before_dash(v);
    return {v, starts_with_digit(head) ? std::string(head) : std::string("未知")};
  }
  const std::string* id = string_member(*doc, "id");
  if (!id) return {v, v};
  std::string_view head = before_dash(*id);
  if (id->find('-') != std::string::npos && starts_with_digit(head)) return {*id, std::string(head)};
  if (starts_with_digit(*id)) return {*id, *id};
  return {*id, v};
}

}  // namespace quenvar
