#include "src/config/app_config.h"

#include <array>
#include <system_error>

#include "src/config/internal/fs.h"
#include "platform/paths.h"
#include "src/config/internal/unit_enum.h"
#include "src/config/lenient_id.h"

namespace quenvar {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kAccountKindNames = {"official", "offline", "thirdparty"};

constexpr const char* kDefaultJvmPath = "C:/Program Files/Java/jdk-17/bin/javaw.exe";
constexpr const char* kDefaultJavaArgs =
    "-XX:+UseG1GC -Dsun.rmi.dgc.server.gcInterval=2147483646 -XX:+UnlockExperimentalVMOptions "
    "-XX:G1NewSizePercent=20 -XX:G1ReservePercent=20 -XX:MaxGCPauseMillis=50 "
    "-XX:G1HeapRegionSize=32M";

template <class T>
nlohmann::ordered_json list_json(const std::vector<T>& items) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const T& item : items) j.push_back(to_json_value(item));
  return j;
}

}  // namespace

std::string_view account_kind_name(AccountKind k) {
  return kAccountKindNames[static_cast<std::size_t>(k)];
}

json::DecodeResult decode_value(const json::Value& v, AccountKind& out) {
  std::size_t index = 0;
  auto r = config_internal::decode_unit_enum(v, kAccountKindNames, index);
  if (r) out = static_cast<AccountKind>(index);
  return r;
}

TextResult<fs::path> launcher_root_dir() {
  if (auto exe = vornic::platform::executable_path(); exe && exe->has_parent_path()) {
    return exe->parent_path();
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return text_error("无法获取启动器所在目录");
  return cwd;
}

LauncherPaths default_launcher_paths() {
  fs::path root = launcher_root_dir().value_or(fs::path("."));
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

AppConfig default_app_config() {
  AppConfig c;
  c.paths = default_launcher_paths();
  c.launcher.skin = "default";
  c.java = default_java_config();
  return c;
}

void read_record(json::RecordReader& r, LauncherPaths& out) {
  r.record("LauncherPaths");
  r.required("root_dir", out.root_dir);
  r.required("modpacks_dir", out.modpacks_dir);
  r.required("user_data_dir", out.user_data_dir);
  r.required("config_file", out.config_file);
}

void read_record(json::RecordReader& r, LauncherSettings& out) {
  r.record("LauncherSettings");
  r.required("auto_check_update", out.auto_check_update);
  r.required("show_announcements_on_startup", out.show_announcements_on_startup);
  r.required("dark_mode", out.dark_mode);
  r.required("animations_enabled", out.animations_enabled);
  r.optional("skin", out.skin);
  r.optional("test_codes", out.test_codes);
  r.optional("pcl2_root_dir", out.pcl2_root_dir);
  r.optional("prism_root_dir", out.prism_root_dir);
  r.optional("modpack_update_strategy", out.modpack_update_strategy);
  r.optional("curseforge_api_key", out.curseforge_api_key);
}

void read_record(json::RecordReader& r, JavaConfig& out) {
  r.record("JavaConfig");
  r.required("jvm_path", out.jvm_path);
  r.required("max_memory_mb", out.max_memory_mb);
  r.optional("auto_memory", out.auto_memory);
  r.required("java_args", out.java_args);
}

void read_record(json::RecordReader& r, SelectedAccount& out) {
  r.record("SelectedAccount");
  r.optional("id", out.id);
  r.required("type", out.type);
}

void read_record(json::RecordReader& r, AppConfig& out) {
  r.record("AppConfig");
  out.paths = default_launcher_paths();
  r.optional("paths", out.paths);
  r.required("launcher", out.launcher);
  r.required("java", out.java);
  r.required("accounts", out.accounts);
  r.required("instances", out.instances);
  r.optional("modpacks", out.modpacks);
  r.optional("selected_instance_id", out.selected_instance_id);
  // null reads as none: no group selected
  std::optional<LenientId> selected_group;
  r.optional("selected_modpack_id", selected_group);
  out.selected_modpack_id = selected_group ? std::move(selected_group->text) : std::string();
  r.required("selected_account", out.selected_account);
}

TextResult<AppConfig> parse_app_config_text(std::string_view text, bool value_free) {
  auto c = json::decode_text<AppConfig>(text, value_free);
  if (!c) return text_error(c.error().message);
  return std::move(*c);
}

TextResult<AppConfig> decode_app_config(const json::Value& value) {
  auto c = json::decode<AppConfig>(value);
  if (!c) return text_error(c.error().message);
  return std::move(*c);
}

nlohmann::ordered_json to_json_value(const LauncherPaths& p) {
  nlohmann::ordered_json j;
  j["root_dir"] = p.root_dir;
  j["modpacks_dir"] = p.modpacks_dir;
  j["user_data_dir"] = p.user_data_dir;
  j["config_file"] = p.config_file;
  return j;
}

nlohmann::ordered_json to_json_value(const LauncherSettings& s) {
  nlohmann::ordered_json j;
  j["auto_check_update"] = s.auto_check_update;
  j["show_announcements_on_startup"] = s.show_announcements_on_startup;
  j["dark_mode"] = s.dark_mode;
  j["animations_enabled"] = s.animations_enabled;
  j["skin"] = s.skin;
  j["test_codes"] = list_json(s.test_codes);
  j["pcl2_root_dir"] = s.pcl2_root_dir;
  j["prism_root_dir"] = s.prism_root_dir;
  j["modpack_update_strategy"] = s.modpack_update_strategy;
  j["curseforge_api_key"] = s.curseforge_api_key;
  return j;
}

nlohmann::ordered_json to_json_value(const JavaConfig& c) {
  nlohmann::ordered_json j;
  j["jvm_path"] = c.jvm_path;
  j["max_memory_mb"] = c.max_memory_mb;
  j["auto_memory"] = c.auto_memory;
  j["java_args"] = c.java_args;
  return j;
}

nlohmann::ordered_json to_json_value(const SelectedAccount& s) {
  nlohmann::ordered_json j;
  j["id"] = s.id ? nlohmann::ordered_json(*s.id) : nlohmann::ordered_json(nullptr);
  j["type"] = std::string(account_kind_name(s.type));
  return j;
}

nlohmann::ordered_json to_json_value(const AppConfig& c) {
  nlohmann::ordered_json j;
  j["paths"] = to_json_value(c.paths);
  j["launcher"] = to_json_value(c.launcher);
  j["java"] = to_json_value(c.java);
  j["accounts"] = list_json(c.accounts);
  j["instances"] = list_json(c.instances);
  j["modpacks"] = list_json(c.modpacks);
  j["selected_instance_id"] =
      c.selected_instance_id ? nlohmann::ordered_json(*c.selected_instance_id) : nullptr;
  j["selected_modpack_id"] = c.selected_modpack_id;
  j["selected_account"] = to_json_value(c.selected_account);
  return j;
}

}  // namespace quenvar
