#pragma once
// Small readings of the launch steps' JSON documents (read through JsonDocuments,
// json_documents.h): members by key.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vornic::launch::internal {

// The member `key` of an object, or null when `j` is no object or lacks it.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& j, std::string_view key);

// The member as text, when it is one.
std::optional<std::string> text_member(const nlohmann::ordered_json& j, std::string_view key);

}  // namespace vornic::launch::internal
