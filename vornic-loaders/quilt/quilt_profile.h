#pragma once
// The Quilt loader profile ("/v3/versions/loader/{game}/{loader}/profile/json"), read strictly
// like the Fabric one. Its arguments hold a game list only; every library names its repository.

#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/json.h"

namespace vornic::loaders::quilt {

// The profile's "arguments": "game" is required; any other key ("jvm" too) is skipped.
struct Game {
  std::vector<std::string> game;
};

struct QuiltLibrary {
  std::string name;  // group:artifact:version
  std::string url;   // repository base; required, never null
};

struct QuiltMetaData {
  std::string id;
  std::string inherits_from;
  std::string type;
  std::string main_class;
  Game arguments;
  std::vector<QuiltLibrary> libraries;
  std::string release_time;
  std::string time;
};

void read_record(core::json::RecordReader& r, Game& v);
void read_record(core::json::RecordReader& r, QuiltLibrary& v);
void read_record(core::json::RecordReader& r, QuiltMetaData& v);

core::Result<QuiltMetaData> read_quilt_profile(std::string_view text);

}  // namespace vornic::loaders::quilt
