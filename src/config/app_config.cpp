#include "src/config/app_config.h"

#include <array>
#include <system_error>

#include "src/config/internal/fs.h"
#include "src/config/internal/unit_enum.h"
#include "src/config/lenient_id.h"
#include "vornic-core/json_fields.h"

namespace quenvar {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kAccountKindNames = {"official", "offline", "thirdparty"};

// Empty: the Java the launcher finds. Documents written before that held this Windows path,
// which names nothing here, so it is read as empty too.
constexpr const char* kDefaultJvmPath = "";
constexpr std::string_view kWindowsDefaultJvmPath = "C:/Program Files/Java/jdk-17/bin/javaw.exe";
constexpr const char* kDefaultJavaArgs =
    "-XX:+UseG1GC -Dsun.rmi.dgc.server.gcInterval=2147483646 -XX:+UnlockExperimentalVMOptions "
    "-XX:G1NewSizePercent=20 -XX:G1ReservePercent=20 -XX:MaxGCPauseMillis=50 "
    "-XX:G1HeapRegionSize=32M";

std::string_view account_kind_name(AccountKind k) {
  return kAccountKindNames[static_cast<std::size_t>(k)];
}

}  // namespace

nlohmann::ordered_json to_json_value(AccountKind k) { return std::string(account_kind_name(k)); }

json::DecodeResult decode_value(const json::Value& v, AccountKind& out) {
  std::size_t index = 0;
  auto r = config_internal::decode_unit_enum(v, kAccountKindNames, index);
  if (r) out = static_cast<AccountKind>(index);
  return r;
}

LauncherPaths launcher_paths_under(const fs::path& root) {
  return LauncherPaths{
      .root_dir = config_internal::path_text(root),
      .modpacks_dir = config_internal::path_text(root / ".modpacks"),
      .user_data_dir = config_internal::path_text(root / "user-data"),
      .config_file = config_internal::path_text(root / "config.json"),
  };
}

JavaConfig default_java_config() {
  return JavaConfig{.jvm_path = kDefaultJvmPath,
                    .max_memory_mb = 4096,
                    .auto_memory = false,
                    .java_args = kDefaultJavaArgs};
}

AppConfig default_app_config(LauncherPaths paths) {
  AppConfig c;
  c.paths = std::move(paths);
  c.launcher.skin = "default";
  c.java = default_java_config();
  return c;
}

using json::Presence;

template <class F, json::FieldsOf<LauncherPaths> P>
void fields(F& f, P& p) {
  f("root_dir", p.root_dir, Presence::Required);
  f("modpacks_dir", p.modpacks_dir, Presence::Required);
  f("user_data_dir", p.user_data_dir, Presence::Required);
  f("config_file", p.config_file, Presence::Required);
}

template <class F, json::FieldsOf<LauncherSettings> S>
void fields(F& f, S& s) {
  f("auto_check_update", s.auto_check_update, Presence::Required);
  f("show_announcements_on_startup", s.show_announcements_on_startup, Presence::Required);
  f("dark_mode", s.dark_mode, Presence::Required);
  f("animations_enabled", s.animations_enabled, Presence::Required);
  f("skin", s.skin, Presence::Optional);
  f("test_codes", s.test_codes, Presence::Optional);
  f("pcl2_root_dir", s.pcl2_root_dir, Presence::Optional);
  f("prism_root_dir", s.prism_root_dir, Presence::Optional);
  f("modpack_update_strategy", s.modpack_update_strategy, Presence::Optional);
  f("curseforge_api_key", s.curseforge_api_key, Presence::Optional);
}

template <class F, json::FieldsOf<JavaConfig> J>
void fields(F& f, J& j) {
  f("jvm_path", j.jvm_path, Presence::Required);
  f("max_memory_mb", j.max_memory_mb, Presence::Required);
  f("auto_memory", j.auto_memory, Presence::Optional);
  f("java_args", j.java_args, Presence::Required);
}

template <class F, json::FieldsOf<SelectedAccount> S>
void fields(F& f, S& s) {
  f("id", s.id, Presence::Optional);
  f("type", s.type, Presence::Required);
}

template <class F, json::FieldsOf<AppConfig> C>
void fields(F& f, C& c) {
  f("paths", c.paths, Presence::Optional);
  f("launcher", c.launcher, Presence::Required);
  f("java", c.java, Presence::Required);
  f("accounts", c.accounts, Presence::Required);
  f("instances", c.instances, Presence::Required);
  f("modpacks", c.modpacks, Presence::Optional);
  f("selected_instance_id", c.selected_instance_id, Presence::Optional);
  f("selected_modpack_id", lenient_id(c.selected_modpack_id, /*null_is_none=*/true), Presence::Optional);
  f("selected_account", c.selected_account, Presence::Required);
}

void read_record(json::RecordReader& r, LauncherPaths& out) { json::read_fields(r, "LauncherPaths", out); }

void read_record(json::RecordReader& r, LauncherSettings& out) { json::read_fields(r, "LauncherSettings", out); }

void read_record(json::RecordReader& r, JavaConfig& out) {
  json::read_fields(r, "JavaConfig", out);
  if (out.jvm_path == kWindowsDefaultJvmPath) out.jvm_path.clear();
}

void read_record(json::RecordReader& r, SelectedAccount& out) { json::read_fields(r, "SelectedAccount", out); }

// `out.paths` stays as the caller set it when the value has no "paths".
void read_record(json::RecordReader& r, AppConfig& out) { json::read_fields(r, "AppConfig", out); }

TextResult<AppConfig> parse_app_config_text(std::string_view text, bool value_free,
                                            const LauncherPaths& absent_paths) {
  auto parsed = json::parse(text);
  if (!parsed) return text_error(parsed.error().message);
  AppConfig out;
  out.paths = absent_paths;
  if (auto r = json::decode_value(*parsed, out); !r) {
    return text_error((value_free ? json::to_value_free_error(r.error(), true) : json::to_error(r.error(), true)).message);
  }
  return out;
}

nlohmann::ordered_json to_json_value(const LauncherPaths& p) { return json::write_fields(p); }

nlohmann::ordered_json to_json_value(const LauncherSettings& s) { return json::write_fields(s); }

nlohmann::ordered_json to_json_value(const JavaConfig& c) { return json::write_fields(c); }

nlohmann::ordered_json to_json_value(const SelectedAccount& s) { return json::write_fields(s); }

nlohmann::ordered_json to_json_value(const AppConfig& c) { return json::write_fields(c); }

}  // namespace quenvar
