#pragma once
// An optional text as the records the page reads store it: the text, or null when absent.
// Only this library includes it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vornic::packs::internal {

inline nlohmann::ordered_json optional_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace vornic::packs::internal
