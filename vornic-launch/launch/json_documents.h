#pragma once
// The one reader of the JSON documents a launch reads, each file parsed once: finding the game
// root, ranking a folder's documents, the loader check, the ASCII alias (the instance's document
// and its copy), the loader detection and a Prism instance's component list and generated
// document all ask the same reader, and the launch keeps it to hand the parsed version document
// on. A document the launch writes itself is kept as written; a file rewritten behind the reader
// (the loader sync) is forgotten and read again. Files are read through vornic-loaders/json_file.h.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vornic-loaders/json_file.h"

namespace vornic::launch {

using loaders::json_document_parses;
using loaders::JsonDocument;
using loaders::JsonFileFailure;

class JsonDocuments {
 public:
  // The document at `path` as this reader first read it (the failure too).
  const JsonDocument& read(const std::filesystem::path& path);
  // The bytes `read` found at `path`; null when it has not read them (a file it could not read,
  // or a document kept as written).
  const std::string* text(const std::filesystem::path& path) const;
  // The launch has just written `document` to `path`: later reads take it as written.
  void keep(const std::filesystem::path& path, nlohmann::ordered_json document);
  // The next read of `path` reads the file again.
  void forget(const std::filesystem::path& path);

 private:
  struct Read {
    JsonDocument document;
    std::optional<std::string> text;
  };
  std::map<std::filesystem::path, Read> read_;
};

}  // namespace vornic::launch
