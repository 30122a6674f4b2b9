#include "src/config/app_config.h"

#include <array>
#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>
#include <system_error>

#include "src/config/internal/fs.h"
#include "src/config/internal/unit_enum.h"
#include "src/config/lenient_id.h"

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

namespace {

// Each record's keys are listed once, in file order, with whether a file must have them; the same
// list drives reading and writing, so the two cannot drift apart.
enum class Presence { Required, Optional };

template <class F, class P>
  requires std::same_as<std::remove_const_t<P>, LauncherPaths>
void fields(F& f, P& p) {
  f("root_dir", p.root_dir, Presence::Required);
  f("modpacks_dir", p.modpacks_dir, Presence::Required);
  f("user_data_dir", p.user_data_dir, Presence::Required);
  f("config_file", p.config_file, Presence::Required);
}

template <class F, class S>
  requires std::same_as<std::remove_const_t<S>, LauncherSettings>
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

template <class F, class J>
  requires std::same_as<std::remove_const_t<J>, JavaConfig>
void fields(F& f, J& j) {
  f("jvm_path", j.jvm_path, Presence::Required);
  f("max_memory_mb", j.max_memory_mb, Presence::Required);
  f("auto_memory", j.auto_memory, Presence::Optional);
  f("java_args", j.java_args, Presence::Required);
}

template <class F, class S>
  requires std::same_as<std::remove_const_t<S>, SelectedAccount>
void fields(F& f, S& s) {
  f("id", s.id, Presence::Optional);
  f("type", s.type, Presence::Required);
}

template <class F, class C>
  requires std::same_as<std::remove_const_t<C>, AppConfig>
void fields(F& f, C& c) {
  f("paths", c.paths, Presence::Optional);
  f("launcher", c.launcher, Presence::Required);
  f("java", c.java, Presence::Required);
  f("accounts", c.accounts, Presence::Required);
  f("instances", c.instances, Presence::Required);
  f("modpacks", c.modpacks, Presence::Optional);
  f("selected_instance_id", c.selected_instance_id, Presence::Optional);
  f.lenient_text("selected_modpack_id", c.selected_modpack_id);
  f("selected_account", c.selected_account, Presence::Required);
}

struct FieldReader {
  json::RecordReader& r;
  template <class T>
  void operator()(std::string_view key, T& value, Presence presence) {
    if (presence == Presence::Required) {
      r.required(key, value);
    } else {
      r.optional(key, value);
    }
  }
  // A lenient id; null or absent reads as none (empty).
  void lenient_text(std::string_view key, std::string& value) {
    std::optional<LenientId> id;
    r.optional(key, id);
    value = id ? std::move(id->text) : std::string();
  }
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
nlohmann::ordered_json field_json(const T& value) {
  if constexpr (std::is_same_v<T, AccountKind>) {
    return std::string(account_kind_name(value));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (IsVector<T>::value) {
    return list_json(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? field_json(*value) : nlohmann::ordered_json(nullptr);
  } else {
    return to_json_value(value);
  }
}

struct FieldWriter {
  nlohmann::ordered_json& j;
  template <class T>
  void operator()(std::string_view key, const T& value, Presence) {
    j[std::string(key)] = field_json(value);
  }
  void lenient_text(std::string_view key, const std::string& value) { j[std::string(key)] = value; }
};

template <class T>
void read_fields(json::RecordReader& r, std::string_view record, T& out) {
  r.record(record);
  FieldReader reader{r};
  fields(reader, out);
}

template <class T>
nlohmann::ordered_json write_fields(const T& in) {
  nlohmann::ordered_json j;
  FieldWriter writer{j};
  fields(writer, in);
  return j;
}

}  // namespace

void read_record(json::RecordReader& r, LauncherPaths& out) { read_fields(r, "LauncherPaths", out); }

void read_record(json::RecordReader& r, LauncherSettings& out) { read_fields(r, "LauncherSettings", out); }

void read_record(json::RecordReader& r, JavaConfig& out) {
  read_fields(r, "JavaConfig", out);
  if (out.jvm_path == kWindowsDefaultJvmPath) out.jvm_path.clear();
}

void read_record(json::RecordReader& r, SelectedAccount& out) { read_fields(r, "SelectedAccount", out); }

// `out.paths` stays as the caller set it when the value has no "paths".
void read_record(json::RecordReader& r, AppConfig& out) { read_fields(r, "AppConfig", out); }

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

TextResult<AppConfig> decode_app_config(const json::Value& value) {
  auto c = json::decode<AppConfig>(value);
  if (!c) return text_error(c.error().message);
  return std::move(*c);
}

nlohmann::ordered_json to_json_value(const LauncherPaths& p) { return write_fields(p); }

nlohmann::ordered_json to_json_value(const LauncherSettings& s) { return write_fields(s); }

nlohmann::ordered_json to_json_value(const JavaConfig& c) { return write_fields(c); }

nlohmann::ordered_json to_json_value(const SelectedAccount& s) { return write_fields(s); }

nlohmann::ordered_json to_json_value(const AppConfig& c) { return write_fields(c); }

}  // namespace quenvar
