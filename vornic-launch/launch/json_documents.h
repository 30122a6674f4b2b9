#pragma once
// The one reader of the JSON documents a launch reads, each file parsed once: finding the game
// root, ranking a folder's documents, the loader check, the ASCII alias and the loader detection
// all ask the same reader, and the launch keeps it to hand the parsed version document on. A file
// the launch rewrites (the loader sync) is forgotten and read again. The code sits beside the
// file reader it wraps (internal/json_file.cpp).

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace vornic::launch {

// Why a document could not be had; a file that cannot be read and one that is not JSON keep
// apart, their user texts differ.
struct JsonFileFailure {
  bool unreadable = false;  // false: read, but not valid JSON
  std::string cause;
  int code = 0;        // errno of an unreadable file, else 0
  bool empty = false;  // read, and empty
};

using JsonDocument = tl::expected<nlohmann::ordered_json, JsonFileFailure>;

class JsonDocuments {
 public:
  // The document at `path` as this reader first read it (the failure too).
  const JsonDocument& read(const std::filesystem::path& path);
  // The next read of `path` reads the file again.
  void forget(const std::filesystem::path& path);

 private:
  std::map<std::filesystem::path, JsonDocument> read_;
};

// How many files the launch's JSON reader has parsed in this process: a test's count.
std::size_t json_document_parses();

}  // namespace vornic::launch
