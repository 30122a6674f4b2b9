#include "vornic-launch/launch/internal/json_file.h"

#include "vornic-loaders/json_file.h"

namespace vornic::launch::internal {

const nlohmann::ordered_json* member(const nlohmann::ordered_json& j, std::string_view key) {
  return loaders::json_member(j, key);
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
