#pragma once
// Small readings of the launch steps' JSON documents (read through JsonDocuments,
// json_documents.h): members by key, and names that may stand as one file name.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vornic::launch::internal {

// The member `key` of an object, or null when `j` is no object or lacks it.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& j, std::string_view key);

// The member as text, when it is one.
std::optional<std::string> text_member(const nlohmann::ordered_json& j, std::string_view key);

// A name that can stand alone as one file name: not empty, not "." or "..", and without "/",
// "\", ":" or control characters.
bool is_plain_file_name(std::string_view name);

}  // namespace vornic::launch::internal
