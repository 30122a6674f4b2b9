#include "src/config/instance_records.h"

#include <algorithm>
#include <array>

#include "src/config/internal/unit_enum.h"
#include "src/config/lenient_id.h"
#include "vornic-core/json_fields.h"

namespace quenvar {

namespace {

constexpr std::array<std::string_view, 5> kInstallStateNames = {
    "not_installed", "installing", "installed", "update_available", "error"};

// "not_installed", "installing", "installed", "update_available", "error".
std::string_view install_state_name(InstallState s) {
  return kInstallStateNames[static_cast<std::size_t>(s)];
}

}  // namespace

nlohmann::ordered_json to_json_value(InstallState s) { return std::string(install_state_name(s)); }

json::DecodeResult decode_value(const json::Value& v, InstallState& out) {
  std::size_t index = 0;
  auto r = config_internal::decode_unit_enum(v, kInstallStateNames, index);
  if (r) out = static_cast<InstallState>(index);
  return r;
}

using json::Presence;

template <class F, json::FieldsOf<InstancePartialFailure> P>
void fields(F& f, P& p) {
  f("failure_count", p.failure_count, Presence::Required);
  f("record_path", p.record_path, Presence::Optional);
  f("updated_at", p.updated_at, Presence::Optional);
}

template <class F, json::FieldsOf<Instance> I>
void fields(F& f, I& i) {
  f("id", i.id, Presence::Required);
  f("name", i.name, Presence::Required);
  f("version", i.version, Presence::Required);
  f("game_version", i.game_version, Presence::Required);
  f("instance_name", i.instance_name, Presence::Required);
  f("modpack_id", lenient_id(i.modpack_id), Presence::Required);
  f("install_state", i.install_state, Presence::Optional);
  f("install_progress", i.install_progress, Presence::Optional);
  f("target_version", i.target_version, Presence::Optional);
  f("last_error", i.last_error, Presence::Optional);
  f("partial_failure", i.partial_failure, Presence::Optional);
}

template <class F, json::FieldsOf<Modpack> M>
void fields(F& f, M& m) {
  f("id", lenient_id(m.id), Presence::Required);
  f("name", m.name, Presence::Required);
  f("icon", m.icon, Presence::Required);
}

template <class F, json::FieldsOf<LauncherTestCode> T>
void fields(F& f, T& t) {
  f("id", t.id, Presence::Optional);
  f("code", t.code, Presence::Optional);
}

void read_record(json::RecordReader& r, InstancePartialFailure& out) {
  json::read_fields(r, "InstancePartialFailure", out);
}

void read_record(json::RecordReader& r, Instance& out) { json::read_fields(r, "Instance", out); }

void read_record(json::RecordReader& r, Modpack& out) { json::read_fields(r, "Modpack", out); }

void read_record(json::RecordReader& r, LauncherTestCode& out) { json::read_fields(r, "LauncherTestCode", out); }

nlohmann::ordered_json to_json_value(const InstancePartialFailure& p) { return json::write_fields(p); }

nlohmann::ordered_json to_json_value(const Instance& i) { return json::write_fields(i); }

nlohmann::ordered_json to_json_value(const Modpack& m) { return json::write_fields(m); }

nlohmann::ordered_json to_json_value(const LauncherTestCode& t) { return json::write_fields(t); }

bool has_group(const std::vector<Modpack>& groups, const std::string& id) {
  return std::any_of(groups.begin(), groups.end(), [&](const Modpack& g) { return g.id == id; });
}

}  // namespace quenvar
