#include "vornic-launch/launch/internal/json_members.h"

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

}  // namespace vornic::launch::internal
