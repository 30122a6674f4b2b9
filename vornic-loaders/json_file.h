#pragma once
// The one file reader of the JSON documents a launch reads. The launch reads through its
// per-launch reader (vornic-launch/launch/json_documents.h), which parses each file once; the
// loader syncs read here the document they have just copied onto the instance's own. A file that
// cannot be read and one that is not JSON keep apart: their user texts differ.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace vornic::loaders {

// Why a document could not be had.
struct JsonFileFailure {
  bool unreadable = false;  // false: read, but not valid JSON
  std::string cause;
  int code = 0;        // errno of an unreadable file, else 0
  bool empty = false;  // read, and empty
};

using JsonDocument = tl::expected<nlohmann::ordered_json, JsonFileFailure>;

// The file at `path`, read and parsed. `bytes`, when given, receives what was read (left alone
// when the file could not be read).
JsonDocument read_json_file(const std::filesystem::path& path, std::string* bytes = nullptr);

// The member `key` of an object, or null when `j` is no object or lacks it.
const nlohmann::ordered_json* json_member(const nlohmann::ordered_json& j, std::string_view key);

// How many files this reader has parsed in this process: a test's count.
std::size_t json_document_parses();

}  // namespace vornic::loaders
