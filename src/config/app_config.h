#pragma once
// "config.json": the launcher's only persistent store of settings and records, with its
// defaults, its two readers (text of the file, value from the page) and its writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/account.h"
#include "src/config/instance_records.h"
#include "src/bridge/text_result.h"
#include "vornic-core/json.h"

namespace quenvar {

namespace json = vornic::core::json;

// The launcher's directories; the store's own (set on every load and save).
struct LauncherPaths {
  std::string root_dir;
  std::string modpacks_dir;
  std::string user_data_dir;
  std::string config_file;
};

// Settings of the page and of instance discovery. Member defaults are those of a file that
// leaves the key out; `default_app_config` differs in `skin`.
struct LauncherSettings {
  bool auto_check_update = true;
  bool show_announcements_on_startup = true;
  bool dark_mode = true;
  bool animations_enabled = true;
  std::string skin;
  std::vector<LauncherTestCode> test_codes;
  std::string pcl2_root_dir;
  std::string prism_root_dir;
  std::string modpack_update_strategy = "balanced";
  std::string curseforge_api_key;  // a secret, like the accounts' tokens
};

struct JavaConfig {
  std::string jvm_path;
  std::uint32_t max_memory_mb = 0;
  bool auto_memory = false;
  std::string java_args;
};

enum class AccountKind { Official, Offline, Thirdparty };
json::DecodeResult decode_value(const json::Value& v, AccountKind& out);
nlohmann::ordered_json to_json_value(AccountKind k);  // its name

struct SelectedAccount {
  std::optional<std::string> id;
  AccountKind type = AccountKind::Official;
};

struct AppConfig {
  LauncherPaths paths;
  LauncherSettings launcher;
  JavaConfig java;
  std::vector<Account> accounts;
  std::vector<Instance> instances;
  std::vector<Modpack> modpacks;
  std::optional<std::uint32_t> selected_instance_id;
  std::string selected_modpack_id;  // empty for none
  SelectedAccount selected_account;
};

// ".modpacks", "user-data" and "config.json" under `root`.
LauncherPaths launcher_paths_under(const std::filesystem::path& root);
JavaConfig default_java_config();
// The defaults of a new file, carrying `paths` (the store's).
AppConfig default_app_config(LauncherPaths paths = {});

void read_record(json::RecordReader& r, LauncherPaths& out);
void read_record(json::RecordReader& r, LauncherSettings& out);
void read_record(json::RecordReader& r, JavaConfig& out);
void read_record(json::RecordReader& r, SelectedAccount& out);
void read_record(json::RecordReader& r, AppConfig& out);

// Text of the file: exactly one JSON value; errors end with " at line L column C". With
// `value_free` an error names the field but quotes no value (for the log: a secret typed into
// the wrong field must not reach it). A text without "paths" gets `absent_paths`.
TextResult<AppConfig> parse_app_config_text(std::string_view text, bool value_free = false,
                                            const LauncherPaths& absent_paths = {});

nlohmann::ordered_json to_json_value(const LauncherPaths& p);
nlohmann::ordered_json to_json_value(const LauncherSettings& s);
nlohmann::ordered_json to_json_value(const JavaConfig& j);
nlohmann::ordered_json to_json_value(const SelectedAccount& s);
// Every key of every record in declared order; secrets as held (redact before answering).
nlohmann::ordered_json to_json_value(const AppConfig& c);

}  // namespace quenvar
