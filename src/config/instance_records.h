#pragma once
// The small records kept in the configuration's lists: game instances, the groups they belong
// to, and the page's test codes. Read by key (or by position), written with every key in order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vornic-core/json.h"

namespace quenvar {

namespace json = vornic::core::json;

enum class InstallState { NotInstalled, Installing, Installed, UpdateAvailable, Error };

json::DecodeResult decode_value(const json::Value& v, InstallState& out);
nlohmann::ordered_json to_json_value(InstallState s);  // its name

// Summary of an instance's download-failure record while some of its files are missing.
struct InstancePartialFailure {
  std::uint64_t failure_count = 0;
  std::optional<std::string> record_path;
  std::optional<std::uint64_t> updated_at;  // Unix seconds
};

// One game instance; `instance_name` is its folder name and the key most operations use.
struct Instance {
  std::uint32_t id = 0;
  std::string name;
  std::string version;
  std::string game_version;
  std::string instance_name;
  std::string modpack_id;  // read leniently: an integer becomes its digits
  InstallState install_state = InstallState::NotInstalled;
  std::optional<std::uint8_t> install_progress;
  std::optional<std::string> target_version;
  std::optional<std::string> last_error;
  std::optional<InstancePartialFailure> partial_failure;
};

// A group of instances: a server id, "pcl2", "prism" or "local:" and a folder name.
struct Modpack {
  std::string id;  // read leniently
  std::string name;
  std::string icon;
};

// A test code the page stores; the launcher gives it no meaning.
struct LauncherTestCode {
  std::string id;
  std::string code;
};

void read_record(json::RecordReader& r, InstancePartialFailure& out);
void read_record(json::RecordReader& r, Instance& out);
void read_record(json::RecordReader& r, Modpack& out);
void read_record(json::RecordReader& r, LauncherTestCode& out);

nlohmann::ordered_json to_json_value(const InstancePartialFailure& p);
nlohmann::ordered_json to_json_value(const Instance& i);
nlohmann::ordered_json to_json_value(const Modpack& m);
nlohmann::ordered_json to_json_value(const LauncherTestCode& t);

// True when `groups` holds a group whose id is exactly `id`.
bool has_group(const std::vector<Modpack>& groups, const std::string& id);

}  // namespace quenvar
