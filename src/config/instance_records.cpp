#include "src/config/instance_records.h"

#include <array>

#include "src/config/internal/unit_enum.h"
#include "src/config/lenient_id.h"

namespace quenvar {

namespace {

constexpr std::array<std::string_view, 5> kInstallStateNames = {
    "not_installed", "installing", "installed", "update_available", "error"};

template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string_view install_state_name(InstallState s) {
  return kInstallStateNames[static_cast<std::size_t>(s)];
}

json::DecodeResult decode_value(const json::Value& v, InstallState& out) {
  std::size_t index = 0;
  auto r = config_internal::decode_unit_enum(v, kInstallStateNames, index);
  if (r) out = static_cast<InstallState>(index);
  return r;
}

void read_record(json::RecordReader& r, InstancePartialFailure& out) {
  r.record("InstancePartialFailure");
  r.required("failure_count", out.failure_count);
  r.optional("record_path", out.record_path);
  r.optional("updated_at", out.updated_at);
}

void read_record(json::RecordReader& r, Instance& out) {
  r.record("Instance");
  r.required("id", out.id);
  r.required("name", out.name);
  r.required("version", out.version);
  r.required("game_version", out.game_version);
  r.required("instance_name", out.instance_name);
  LenientId group;
  r.required("modpack_id", group);
  out.modpack_id = std::move(group.text);
  r.optional("install_state", out.install_state);
  r.optional("install_progress", out.install_progress);
  r.optional("target_version", out.target_version);
  r.optional("last_error", out.last_error);
  r.optional("partial_failure", out.partial_failure);
}

void read_record(json::RecordReader& r, Modpack& out) {
  r.record("Modpack");
  LenientId id;
  r.required("id", id);
  out.id = std::move(id.text);
  r.required("name", out.name);
  r.required("icon", out.icon);
}

void read_record(json::RecordReader& r, LauncherTestCode& out) {
  r.record("LauncherTestCode");
  r.optional("id", out.id);
  r.optional("code", out.code);
}

nlohmann::ordered_json to_json_value(const InstancePartialFailure& p) {
  nlohmann::ordered_json j;
  j["failure_count"] = p.failure_count;
  j["record_path"] = optional_json(p.record_path);
  j["updated_at"] = optional_json(p.updated_at);
  return j;
}

nlohmann::ordered_json to_json_value(const Instance& i) {
  nlohmann::ordered_json j;
  j["id"] = i.id;
  j["name"] = i.name;
  j["version"] = i.version;
  j["game_version"] = i.game_version;
  j["instance_name"] = i.instance_name;
  j["modpack_id"] = i.modpack_id;
  j["install_state"] = std::string(install_state_name(i.install_state));
  j["install_progress"] = optional_json(i.install_progress);
  j["target_version"] = optional_json(i.target_version);
  j["last_error"] = optional_json(i.last_error);
  j["partial_failure"] =
      i.partial_failure ? to_json_value(*i.partial_failure) : nlohmann::ordered_json(nullptr);
  return j;
}

nlohmann::ordered_json to_json_value(const Modpack& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["name"] = m.name;
  j["icon"] = m.icon;
  return j;
}

nlohmann::ordered_json to_json_value(const LauncherTestCode& t) {
  nlohmann::ordered_json j;
  j["id"] = t.id;
  j["code"] = t.code;
  return j;
}

}  // namespace quenvar
