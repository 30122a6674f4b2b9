#include "src/java/java_commands.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/launcher_dirs.h"
#include "vornic-core/text.h"
#include "vornic-java/java_probe.h"
#include "vornic-java/java_selection.h"
#include "vornic-java/path_text.h"

namespace quenvar {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnknownVersion = "未知版本";

// The probe as the page shows it: the version line (or what the runtime printed instead), the
// major, and whether it looks like a working Java (a version, or a clean exit).
struct JavaProbe {
  std::string version{kUnknownVersion};
  std::optional<std::uint32_t> major;
  bool valid = false;
};

JavaProbe probe_java(const JavaCommandContext& context, const fs::path& path,
                     std::stop_token stop) {
  JavaProbe probe;
  auto run = vornic::java::probe_java_version(context.launcher, path, stop);
  if (run.outcome != vornic::java::JavaProbeOutcome::Ran) return probe;
  if (!run.output.summary.empty()) probe.version = vornic::java::lossy_utf8(run.output.summary);
  probe.major = run.output.major;
  probe.valid = probe.major.has_value() || run.status->success();
  return probe;
}

nlohmann::ordered_json major_json(const std::optional<std::uint32_t>& major) {
  return major ? nlohmann::ordered_json(*major) : nlohmann::ordered_json(nullptr);
}

// "Java " and the name of the Java home (the folder holding "bin").
std::string runtime_name(const fs::path& java) {
  std::string home = java.parent_path().parent_path().filename().native();
  if (home.empty() || !vornic::java::is_valid_utf8(home)) home = "Java";
  return "Java " + home;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // The system reads a path only up to a NUL, which would name another file.
  if (path.native().find('\0') != std::string::npos) return false;
  return !path.empty() && fs::exists(path, ec);
}

}  // namespace

JavaCommandContext java_command_context(vornic::platform::ProcessLauncher& launcher, ConfigStore& config,
                                        const EnvironmentSwitches& environment,
                                        std::vector<fs::path> install_roots) {
  std::optional<std::string> configured;
  if (auto loaded = config.load()) configured = loaded->java.jvm_path;
  fs::path runtimes;
  if (auto dirs = launcher_project_dirs()) runtimes = vornic::java::java_runtimes_dir(dirs->data_dir);
  return JavaCommandContext{
      launcher, std::move(configured),
      vornic::java::system_java_search_places(environment.java_home, environment.path, environment.home,
                                                std::move(runtimes), std::move(install_roots))};
}

CommandResult get_java_versions(const JavaCommandContext& context, std::stop_token stop) {
  std::vector<fs::path> candidates;
  if (context.configured_java) vornic::java::push_java_candidate(candidates, *context.configured_java);
  for (const fs::path& java : vornic::java::discover_java_executables(context.places)) {
    vornic::java::push_java_candidate(candidates, java);
  }
  auto versions = nlohmann::ordered_json::array();
  for (const fs::path& java : candidates) {
    JavaProbe probe = probe_java(context, java, stop);
    versions.push_back({{"major", major_json(probe.major)},
                        {"name", runtime_name(java)},
                        {"path", vornic::java::display_path(java)},
                        {"valid", probe.valid},
                        {"version", probe.version}});
  }
  return nlohmann::ordered_json{{"versions", std::move(versions)}};
}

CommandResult validate_java(const JavaCommandContext& context, const std::string& java_path,
                            std::stop_token stop) {
  if (!path_exists(java_path)) {
    return tl::unexpected(fmt::format("Java 路径不存在: {}", vornic::core::leading_text(java_path)));
  }
  JavaProbe probe = probe_java(context, java_path, stop);
  return nlohmann::ordered_json{{"major", major_json(probe.major)},
                                {"path", java_path},
                                {"valid", probe.valid},
                                {"version", probe.version}};
}

}  // namespace quenvar
