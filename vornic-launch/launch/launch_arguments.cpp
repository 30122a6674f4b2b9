#include "vornic-launch/launch/launch_arguments.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/safe_path.h"
#include "vornic-launch/launch/internal/argument_text.h"
#include "vornic-launch/launch/internal/json_members.h"
#include "vornic-launch/launch/launch_alias.h"
#include "vornic-launch/launch/launch_rules.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kLauncherName = "VornicLauncher";
constexpr std::string_view kLauncherVersion = "1.0.0";
constexpr std::string_view kBrandPrefix = "-Dminecraft.launcher.brand=";
constexpr std::string_view kVersionPrefix = "-Dminecraft.launcher.version=";

bool any_starts_with(const std::vector<std::string>& args, std::string_view prefix) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(prefix); });
}

// A substituted path such as "${library_directory}/../x.jar" must name the file beside the
// alias root, not beside the real root the "libraries" link leads to: the kernel resolves
// ".." after following the link, so ".." is removed here, before the game sees the path.
std::string normalize_path_argument(const std::string& arg) {
  std::size_t start = 0;
  if (arg.starts_with("-D")) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return arg;
    start = eq + 1;
  }
  const std::string_view value = std::string_view(arg).substr(start);
  if (!value.starts_with('/') || (value.find("/../") == std::string_view::npos && !value.ends_with("/..") &&
                                  value.find("/./") == std::string_view::npos)) {
    return arg;
  }
  return arg.substr(0, start) + fs::path(value).lexically_normal().string();
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  return fmt::format("{}", fmt::join(items, sep));
}

}  // namespace

std::vector<std::string> substitute_placeholders(const std::vector<std::string>& args,
                                                 const PlaceholderValues& values) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& arg : args) {
    if (arg.find("${") == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    std::string result;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t open = arg.find("${", pos);
      if (open == std::string::npos) break;
      const std::size_t close = arg.find('}', open + 2);
      if (close == std::string::npos) break;
      result.append(arg, pos, open - pos);
      const std::string_view name = std::string_view(arg).substr(open + 2, close - open - 2);
      auto it = values.find(name);
      if (it != values.end()) {
        result += it->second;
      } else {
        result.append(arg, open, close - open + 1);
      }
      pos = close + 1;
    }
    result.append(arg, pos, std::string::npos);
    out.push_back(std::move(result));
  }
  return out;
}

fs::path launch_run_directory(const LocalLaunchConfig& config, const fs::path& launch_roots) {
  std::error_code ec;
  const fs::path runtime = config.game_root / "runtime";
  if (is_inside_launch_roots(config.game_root, launch_roots) && fs::exists(fs::symlink_status(runtime, ec))) {
    return runtime;
  }
  return config.game_root;
}

std::string launch_classpath(const LaunchArgumentInputs& in) {
  std::vector<std::string> entries;
  for (const loaders::Library& library : in.version.libraries) {
    if (!library.path || !core::safe_relative_path(*library.path)) continue;
    if (in.excluded_libraries.contains(library.name)) continue;
    entries.push_back(loaders::resolve_library_path(in.config.game_root, *library.path, in.external_roots, {library.size, library.sha1}).string());
  }
  if (in.config.loader != loaders::Loader::NeoForge) {
    const fs::path jar = in.config.game_root / (in.config.version_name + ".jar");
    std::error_code ec;
    if (fs::is_regular_file(jar, ec)) entries.push_back(jar.string());
  }
  return joined(entries, std::string(1, in.host.classpath_separator));
}

namespace {

// The placeholder values of a launch.
PlaceholderValues launch_placeholder_values(const LaunchArgumentInputs& in) {
  const LocalLaunchConfig& c = in.config;
  const bool has_token = in.profile.access_token.has_value();
  PlaceholderValues v;
  v["auth_player_name"] = in.profile.player_name;
  v["auth_uuid"] = in.profile.uuid;
  v["auth_access_token"] = has_token ? *in.profile.access_token : "0";
  v["auth_xuid"] = "0";
  v["clientid"] = "{client-id}";
  v["user_type"] = has_token && in.account_type == "official" ? "msa" : "legacy";
  v["user_properties"] = "{}";
  v["version_name"] = c.version_name;
  v["version_type"] = "release";
  v["game_directory"] = launch_run_directory(c, in.launch_roots).string();
  v["assets_root"] = (c.game_root / "assets").string();
  v["natives_directory"] = (c.game_root / "natives").string();
  v["library_directory"] = (c.game_root / "libraries").string();
  v["assets_index_name"] = in.version.assets_index ? in.version.assets_index->id : c.game_version;
  v["launcher_name"] = std::string(kLauncherName);
  v["launcher_version"] = std::string(kLauncherVersion);
  v["classpath"] = launch_classpath(in);
  v["classpath_separator"] = std::string(1, in.host.classpath_separator);
  return v;
}

}  // namespace

std::vector<std::string> build_launch_arguments(const LaunchArgumentInputs& in) {
  const PlaceholderValues values = launch_placeholder_values(in);
  const auto value = [&](const char* name) { return values.at(name); };

  std::vector<std::string> jvm;
  if (in.version.arguments.jvm) {
    jvm = substitute_placeholders(*in.version.arguments.jvm, values);
  } else {
    jvm = {"-Xms1024M",
           "-Xmx2048M",
           std::string(internal::kLibraryPathPrefix) + value("natives_directory"),
           std::string(kBrandPrefix) + value("launcher_name"),
           std::string(kVersionPrefix) + value("launcher_version"),
           "-cp",
           value("classpath")};
  }
  if (!any_starts_with(jvm, internal::kLibraryPathPrefix)) {
    jvm.insert(jvm.begin(), std::string(internal::kLibraryPathPrefix) + value("natives_directory"));
  }
  if (!any_starts_with(jvm, kBrandPrefix)) jvm.insert(jvm.begin(), std::string(kBrandPrefix) + value("launcher_name"));
  if (!any_starts_with(jvm, kVersionPrefix)) {
    jvm.insert(jvm.begin(), std::string(kVersionPrefix) + value("launcher_version"));
  }
  if (std::find(jvm.begin(), jvm.end(), "-cp") == jvm.end()) {
    jvm.push_back("-cp");
    jvm.push_back(value("classpath"));
  }

  std::vector<std::string> out;
  for (const std::string& arg : jvm) out.push_back(normalize_path_argument(arg));
  out.push_back(in.version.main_class.main_class);
  for (std::string& arg : substitute_placeholders(in.version.arguments.game, values)) {
    out.push_back(normalize_path_argument(arg));
  }
  return out;
}

LaunchResult<void> apply_forge_overlay(loaders::Version& version, const LocalLaunchConfig& config,
                                       const platform::HostPlatform& host, std::string_view libraries_base) {
  JsonDocuments documents;
  return apply_forge_overlay(version, config, host, libraries_base, documents);
}

LaunchResult<void> apply_forge_overlay(loaders::Version& version, const LocalLaunchConfig& config,
                                       const platform::HostPlatform& host, std::string_view libraries_base,
                                       JsonDocuments& documents) {
  const JsonDocument& doc = documents.read(config.version_json_path);
  if (!doc) {
    return launch_fail(doc.error().unreadable ? LaunchErrorKind::ForgeDocumentUnreadable
                                              : LaunchErrorKind::ForgeDocumentInvalid,
                       {}, doc.error().cause);
  }
  std::set<std::string> names;
  for (const loaders::Library& library : version.libraries) names.insert(library.name);
  if (const ordered_json* libraries = internal::member(*doc, "libraries"); libraries && libraries->is_array()) {
    for (const ordered_json& entry : *libraries) {
      if (!launch_rules_allow(entry, host.os_name)) continue;
      auto artifact = loaders::library_artifact(entry, libraries_base);
      if (!artifact || artifact->name.empty() || !names.insert(artifact->name).second) continue;
      loaders::Library library;
      library.name = artifact->name;
      if (!artifact->url.empty()) library.url = artifact->url;
      if (!artifact->path.empty()) library.path = artifact->path;
      library.sha1 = artifact->sha1;
      library.size = artifact->size;
      version.libraries.push_back(std::move(library));
    }
  }

  std::vector<std::string> game = version_json_arguments(*doc, "game", host.os_name);
  if (game.empty()) {
    if (auto words = internal::text_member(*doc, "minecraftArguments")) {
      std::string word;
      for (char ch : *words + " ") {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
          if (!word.empty()) game.push_back(std::move(word));
          word.clear();
        } else {
          word += ch;
        }
      }
    }
  }
  version.arguments.game.insert(version.arguments.game.end(), game.begin(), game.end());
  std::vector<std::string> jvm = version.arguments.jvm.value_or(std::vector<std::string>{});
  for (std::string& arg : version_json_arguments(*doc, "jvm", host.os_name)) jvm.push_back(std::move(arg));
  version.arguments.jvm = std::move(jvm);

  if (auto main_class = internal::text_member(*doc, "mainClass")) version.main_class.main_class = *main_class;
  if (const ordered_json* java = internal::member(*doc, "javaVersion")) {
    const ordered_json* major = internal::member(*java, "majorVersion");
    if (major && major->is_number_unsigned() && major->get<std::uint64_t>() < 256) {
      version.java_version.major_version = static_cast<std::uint8_t>(major->get<std::uint64_t>());
    }
  }
  return {};
}

LaunchResult<void> remove_conflicting_asm_libraries(const fs::path& game_dir, const platform::LogSink& log) {
  static constexpr std::array<std::string_view, 4> kFolders = {
      "libraries/org/ow2/asm/asm/9.3", "libraries/org/ow2/asm/asm-analysis/9.3",
      "libraries/org/ow2/asm/asm-commons/9.3", "libraries/org/ow2/asm/asm-tree/9.3"};
  for (std::string_view folder : kFolders) {
    const fs::path path = game_dir / folder;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    if (auto removed = platform::remove_all_no_follow(path); !removed) {
      return launch_fail(LaunchErrorKind::AsmCleanup, {}, removed.error().message);
    }
    log(fmt::format("[LAUNCH] 已清理冲突 ASM 目录: {}", path.string()));
  }
  return {};
}

namespace {

struct PreviewParts {
  std::string client_jar = "<missing>";
  std::string ignore_list = "<missing>";
  std::vector<std::string> module_args;
  std::vector<std::string> classpath;
  std::vector<std::string> libraries;
};

PreviewParts collect_preview(const std::vector<std::string>& args, const loaders::Version& version,
                             const platform::HostPlatform& host) {
  static constexpr std::array<std::string_view, 6> kModuleArgs = {
      "-p", "--module-path", "--add-modules", "ALL-MODULE-PATH", "--launchTarget", "--fml.neoForgeVersion"};
  PreviewParts p;
  bool client_found = false, ignore_found = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!client_found && a.starts_with("-Dminecraft.client.jar=")) p.client_jar = a, client_found = true;
    if (!ignore_found && a.starts_with("-DignoreList=")) p.ignore_list = a, ignore_found = true;
    const bool module = std::find(kModuleArgs.begin(), kModuleArgs.end(), a) != kModuleArgs.end() ||
                        a.starts_with("-DlegacyClassPath=");
    if (module) p.module_args.push_back(i + 1 < args.size() ? fmt::format("{} -> {}", a, args[i + 1]) : a);
    if (a == "-cp" && i + 1 < args.size()) {
      const std::string& cp = args[i + 1];
      std::size_t start = 0;
      while (start <= cp.size()) {
        std::size_t end = cp.find(host.classpath_separator, start);
        if (end == std::string::npos) end = cp.size();
        const std::string entry = cp.substr(start, end - start);
        if (entry.find("neoforge-") != std::string::npos || entry.find("client-") != std::string::npos ||
            entry.find("bootstraplauncher") != std::string::npos) {
          p.classpath.push_back(entry);
        }
        start = end + 1;
      }
    }
  }
  for (const loaders::Library& lib : version.libraries) {
    const std::string path = lib.path.value_or("");
    if (lib.name.find("neoforge") != std::string::npos || lib.name.find("client-extra") != std::string::npos ||
        path.find("neoforge") != std::string::npos || path.find("client-") != std::string::npos) {
      p.libraries.push_back(fmt::format("name={} | path={} | url={}", lib.name, lib.path.value_or("<none>"),
                                        lib.url.value_or("<none>")));
    }
  }
  return p;
}

}  // namespace

std::string launch_preview_text(const std::vector<std::string>& args, const loaders::Version& version,
                                const platform::HostPlatform& host) {
  const PreviewParts p = collect_preview(args, version, host);
  return fmt::format("{}\n{}\nmodule-related args:\n{}\nrelevant classpath entries:\n{}\npreview libraries:\n{}\n",
                     p.client_jar, p.ignore_list, joined(p.module_args, "\n"), joined(p.classpath, "\n"),
                     joined(p.libraries, "\n"));
}

void write_launch_preview(const LocalLaunchConfig& config, const std::vector<std::string>& args,
                          const loaders::Version& version, const platform::HostPlatform& host,
                          const platform::LogSink& log) {
  fs::path path = config.version_json_path;
  path.replace_extension("launch-preview.txt");
  if (auto written = platform::write_file_atomic(path, launch_preview_text(args, version, host)); !written) {
    log(fmt::format("[LAUNCH DEBUG] failed to write preview file {}: {}", path.string(), written.error().message));
  }
  const PreviewParts p = collect_preview(args, version, host);
  log(fmt::format("[LAUNCH DEBUG] {}", p.client_jar));
  log(fmt::format("[LAUNCH DEBUG] {}", p.ignore_list));
  log(fmt::format("[LAUNCH DEBUG] module-related args: {}", internal::quoted_list(p.module_args)));
  log(fmt::format("[LAUNCH DEBUG] relevant classpath entries: {}", internal::quoted_list(p.classpath)));
}

}  // namespace vornic::launch
