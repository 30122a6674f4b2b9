#include "src/java/java_selection.h"

#include <system_error>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/launcher_dirs.h"
#include "vornic-core/text.h"
#include "vornic-java/java_distribution.h"
#include "vornic-java/java_probe.h"
#include "vornic-java/jre_downloader.h"
#include "vornic-java/path_text.h"

namespace quenvar {
namespace fs = std::filesystem;
namespace java = vornic::java;
using java::java_path_cache_file;
using java::read_java_path_mirror;

namespace {

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

using vornic::core::trimmed_ascii;

void log_line(const JavaSelection& s, std::string_view line) {
  if (s.log) s.log(line);
}

std::optional<fs::path> cached_choice(const JavaSelection& s, std::uint8_t required) {
  if (auto path = s.cache.find(required); path && path_exists(*path)) {
    log_line(s, fmt::format("[LAUNCH] reuse resolved Java {}: {}", static_cast<unsigned>(required),
                            java::display_path(*path)));
    return path;
  }
  auto mirrored = read_java_path_mirror(s.cache_dir, required);
  if (!mirrored) return std::nullopt;
  if (!path_exists(*mirrored)) {
    std::error_code ec;
    fs::remove(java_path_cache_file(s.cache_dir, required), ec);
    return std::nullopt;
  }
  log_line(s, fmt::format("[LAUNCH] reuse disk cached Java {}: {}", static_cast<unsigned>(required),
                          java::display_path(*mirrored)));
  store_java_path_cache(s.cache, s.cache_dir, required, *mirrored, s.log);
  return mirrored;
}

enum class ProbeVerdict { Fits, Skipped, Stopped };

ProbeVerdict judge_candidate(const JavaSelection& s, const fs::path& candidate,
                             std::uint8_t required, std::stop_token stop) {
  auto probe = java::probe_java_version(s.launcher, candidate, stop);
  if (probe.outcome == java::JavaProbeOutcome::Cancelled) return ProbeVerdict::Stopped;
  if (probe.outcome != java::JavaProbeOutcome::Ran || !probe.output.major)
    return ProbeVerdict::Skipped;
  std::uint32_t major = *probe.output.major;
  if (major < required) {
    log_line(s, fmt::format("[LAUNCH] 跳过不兼容 Java {} (需要 {}): {}", major,
                            static_cast<unsigned>(required), java::display_path(candidate)));
    return ProbeVerdict::Skipped;
  }
  log_line(s, fmt::format("[LAUNCH] 使用兼容 Java {}: {}", major, java::display_path(candidate)));
  return ProbeVerdict::Fits;
}

tl::unexpected<std::string> install_failed(std::uint8_t required, const java::JreError& e) {
  return tl::unexpected(
      fmt::format("自动准备 Java {} 失败: {}", static_cast<unsigned>(required), e.message));
}

}  // namespace

RuntimeInstaller temurin_installer(const vornic::core::HttpClient& client,
                                   vornic::core::ServiceEndpoints endpoints) {
  return [&client, endpoints = std::move(endpoints)](const fs::path& runtimes, std::uint8_t major,
                                                     std::stop_token stop) {
    java::RuntimeSources sources{client, endpoints, std::nullopt};
    return java::install_java_runtime(sources, runtimes, java::JavaDistribution::Temurin, major,
                                      stop);
  };
}

TextResult<JavaSelection> launch_java_selection(vornic::platform::ProcessLauncher& launcher,
                                                JavaPathCache& cache, const vornic::core::HttpClient& client,
                                                const vornic::core::ServiceEndpoints& endpoints,
                                                ConfigStore& config, LaunchLog log) {
  auto dirs = launcher_project_dirs();
  if (!dirs) return text_error(dirs.error());
  auto configured = [&config]() -> std::optional<std::string> {
    auto loaded = config.load();
    if (!loaded) return std::nullopt;
    return loaded->java.jvm_path;
  };
  return JavaSelection{launcher,
                       cache,
                       dirs->cache_dir,
                       dirs->data_dir,
                       configured,
                       java::system_java_search_places({}),
                       temurin_installer(client, endpoints),
                       std::move(log)};
}

fs::path java_runtimes_dir(const fs::path& data_dir) { return data_dir / "runtimes"; }

std::vector<fs::path> collect_java_candidates(const JavaSelection& s) {
  std::vector<fs::path> candidates;
  for (const fs::path& java : java::runtimes_folder_executables(java_runtimes_dir(s.data_dir))) {
    java::push_java_candidate(candidates, java);
  }
  if (s.configured_java) {
    if (auto configured = s.configured_java()) {
      if (std::string path = trimmed_ascii(*configured); !path.empty()) {
        java::push_java_candidate(candidates, path);
      }
    }
  }
  for (const fs::path& java : java::machine_java_executables(s.machine)) {
    java::push_java_candidate(candidates, java);
  }
  return candidates;
}

tl::expected<fs::path, std::string> ensure_java_runtime(const JavaSelection& s,
                                                        std::uint8_t required,
                                                        std::stop_token stop) {
  if (auto cached = cached_choice(s, required)) return *cached;

  for (const fs::path& candidate : collect_java_candidates(s)) {
    if (stop.stop_requested()) return install_failed(required, java::jre_cancelled());
    switch (judge_candidate(s, candidate, required, stop)) {
      case ProbeVerdict::Fits:
        store_java_path_cache(s.cache, s.cache_dir, required, candidate, s.log);
        return candidate;
      case ProbeVerdict::Stopped: return install_failed(required, java::jre_cancelled());
      case ProbeVerdict::Skipped: break;
    }
  }

  log_line(s, fmt::format("[LAUNCH] 未找到兼容 Java，准备下载 Temurin {} 运行时",
                          static_cast<unsigned>(required)));
  fs::path runtimes = java_runtimes_dir(s.data_dir);
  std::error_code ec;
  fs::create_directories(runtimes, ec);
  if (ec) return tl::unexpected(fmt::format("创建 Java 运行时目录失败: {}", ec.message()));
  if (!s.install) return install_failed(required, java::jre_download("no runtime installer"));
  auto installed = s.install(runtimes, required, stop);
  if (!installed) return install_failed(required, installed.error());
  store_java_path_cache(s.cache, s.cache_dir, required, *installed, s.log);
  return *installed;
}

}  // namespace quenvar
