#pragma once
// Reading a whole JSON document from disk for the launch steps, keeping apart a file that cannot
// be read and one that is not JSON (their user texts differ). The steps read through
// JsonDocuments (json_documents.h), which parses each file once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "vornic-launch/launch/json_documents.h"

namespace vornic::launch::internal {

using JsonFileFailure = vornic::launch::JsonFileFailure;

tl::expected<nlohmann::ordered_json, JsonFileFailure> read_json_file(const std::filesystem::path& path);

// The member `key` of an object, or null when `j` is no object or lacks it.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& j, std::string_view key);

// The member as text, when it is one.
std::optional<std::string> text_member(const nlohmann::ordered_json& j, std::string_view key);

// A name that can stand alone as one file name: not empty, not "." or "..", and without "/",
// "\", ":" or control characters.
bool is_plain_file_name(std::string_view name);

}  // namespace vornic::launch::internal
