#pragma once
// The Fabric loader profile ("/v2/versions/loader/{game}/{loader}/profile/json"), read strictly:
// every key of the profile is required, a key given twice fails, unknown keys are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/json.h"

namespace vornic::loaders::fabric {

// Both lists are required and hold plain strings only (an argument object fails the read).
struct FabricArguments {
  std::vector<std::string> game;
  std::vector<std::string> jvm;
};

// Only "name" is required; a missing or null optional key is absent.
struct FabricLibrary {
  std::string name;  // group:artifact:version[:classifier]
  std::optional<std::string> url;  // repository base; absent: the Fabric Maven
  std::optional<std::string> md5;
  std::optional<std::string> sha1;
  std::optional<std::string> sha256;
  std::optional<std::string> sha512;
  std::optional<std::uint64_t> size;
};

struct FabricMetaData {
  FabricArguments arguments;
  std::string id;
  std::string inherits_from;  // not used: the game version merged onto is the descriptor's
  std::vector<FabricLibrary> libraries;
  std::string main_class;
  std::string release_time;
  std::string time;
  std::string type;
};

void read_record(core::json::RecordReader& r, FabricArguments& v);
void read_record(core::json::RecordReader& r, FabricLibrary& v);
void read_record(core::json::RecordReader& r, FabricMetaData& v);

core::Result<FabricMetaData> read_fabric_profile(std::string_view text);

}  // namespace vornic::loaders::fabric
