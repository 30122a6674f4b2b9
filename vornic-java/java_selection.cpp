/*
 * Picks the Java executable for a required major, trying each source in turn. First the in-process
 * cache, then the mirror file. Then each candidate from the runtimes folder, the configured path
 * and the machine is probed. Last, the installer downloads a runtime, which is probed before use.
 * Every accepted path is recorded by store_java_path_cache, and a stop request at any step ends
 * the search as a cancelled install error.
 */
#include "vornic-java/java_selection.h"

#include <system_error>

#include <fmt/format.h>

#include "vornic-core/text.h"
#include "vornic-java/java_distribution.h"
#include "vornic-java/java_probe.h"
#include "vornic-java/jre_downloader.h"
#include "vornic-java/path_text.h"

namespace vornic::java {
namespace fs = std::filesystem;

namespace {

bool still_exists(const fs::path& path) {
  std::error_code ec;
  // An empty path, or a failure to check, both count as missing.
  return !path.empty() && fs::exists(path, ec);
}

using core::trimmed_ascii;

void log_line(const JavaSelection& s, std::string_view line) {
  if (s.log) s.log(line);
}

std::optional<fs::path> cached_choice(const JavaSelection& s, std::uint8_t required) {
  // A cached path is reused only while it still exists; a stale entry falls through to the mirror
  // but stays in the map.
  if (auto path = s.cache.find(required); path && still_exists(*path)) {
    log_line(s, fmt::format("[LAUNCH] reuse resolved Java {}: {}", static_cast<unsigned>(required),
                            display_path(*path)));
    return path;
  }
  auto mirrored = read_java_path_mirror(s.cache_dir, required);
  if (!mirrored) return std::nullopt;
  // A mirror naming a vanished or empty path is deleted so later launches stop reading it; failure
  // to delete is ignored.
  if (!still_exists(*mirrored)) {
    std::error_code ec;
    fs::remove(java_path_cache_file(s.cache_dir, required), ec);
    return std::nullopt;
  }
  log_line(s, fmt::format("[LAUNCH] reuse disk cached Java {}: {}", static_cast<unsigned>(required),
                          display_path(*mirrored)));
  // Copies the mirrored choice into the in-process cache so later launches in this process skip
  // the file.
  store_java_path_cache(s.cache, s.cache_dir, required, *mirrored, s.log);
  return mirrored;
}

enum class ProbeVerdict { Fits, Skipped, Stopped };

struct Judgement {
  ProbeVerdict verdict;
  std::string why;  // why it was skipped
};

Judgement judge_candidate(const JavaSelection& s, const fs::path& candidate, std::uint8_t required,
                          std::stop_token stop) {
  auto probe = probe_java_version(s.launcher, candidate, stop);
  // Stopped, not Skipped, so the caller ends the search instead of probing the next candidate.
  if (probe.outcome == JavaProbeOutcome::Cancelled) return {ProbeVerdict::Stopped, {}};
  // TimedOut, NotStarted and TooMuchOutput skip the candidate with run_capture's message as the
  // reason.
  if (probe.outcome != JavaProbeOutcome::Ran) return {ProbeVerdict::Skipped, probe.error};
  if (!probe.output.major) {
    if (probe.output.summary.empty()) return {ProbeVerdict::Skipped, "it printed no version"};
    return {ProbeVerdict::Skipped, fmt::format("it printed no version: {}", lossy_utf8(probe.output.summary))};
  }
  std::uint32_t major = *probe.output.major;
  // Only an older major is rejected: with 17 required, Java 21 fits and Java 8 is skipped.
  if (major < required) {
    log_line(s, fmt::format("[LAUNCH] 跳过不兼容 Java {} (需要 {}): {}", major,
                            static_cast<unsigned>(required), display_path(candidate)));
    return {ProbeVerdict::Skipped, fmt::format("it is Java {}, {} is needed", major, static_cast<unsigned>(required))};
  }
  log_line(s, fmt::format("[LAUNCH] 使用兼容 Java {}: {}", major, display_path(candidate)));
  return {ProbeVerdict::Fits, {}};
}

tl::unexpected<JavaSelectionError> install_failed(std::uint8_t required, const JreError& e) {
  return tl::unexpected(java_selection_install(required, e));
}

}  // namespace

RuntimeInstaller temurin_installer(const core::HttpClient& client, core::ServiceEndpoints endpoints) {
  // client is captured by reference, so it must outlive the returned installer; endpoints are
  // moved into the lambda.
  return [&client, endpoints = std::move(endpoints)](const fs::path& runtimes, std::uint8_t major,
                                                     std::stop_token stop) {
    RuntimeSources sources{client, endpoints, std::nullopt};
    return install_java_runtime(sources, runtimes, JavaDistribution::Temurin, major, stop);
  };
}

fs::path java_runtimes_dir(const fs::path& data_dir) { return data_dir / "runtimes"; }

std::vector<fs::path> collect_java_candidates(const JavaSelection& s) {
  std::vector<fs::path> candidates;
  // Search order: runtimes already in the launcher's runtimes folder, then the configured path,
  // then the machine's own Java executables.
  for (const fs::path& java : runtimes_folder_executables(java_runtimes_dir(s.data_dir))) {
    push_java_candidate(candidates, java);
  }
  if (s.configured_java) {
    // The configured path is trimmed, and one that is blank after trimming is ignored.
    if (std::string path = trimmed_ascii(*s.configured_java); !path.empty()) push_java_candidate(candidates, path);
  }
  for (const fs::path& java : machine_java_executables(s.machine)) {
    push_java_candidate(candidates, java);
  }
  return candidates;
}

tl::expected<fs::path, JavaSelectionError> ensure_java_runtime(const JavaSelection& s,
                                                               std::uint8_t required,
                                                               std::stop_token stop) {
  if (auto cached = cached_choice(s, required)) return *cached;

  for (const fs::path& candidate : collect_java_candidates(s)) {
    // The stop token is checked before each probe so a cancelled launch starts no further process.
    if (stop.stop_requested()) return install_failed(required, jre_cancelled());
    switch (judge_candidate(s, candidate, required, stop).verdict) {
      case ProbeVerdict::Fits:
        store_java_path_cache(s.cache, s.cache_dir, required, candidate, s.log);
        return candidate;
      case ProbeVerdict::Stopped: return install_failed(required, jre_cancelled());
      case ProbeVerdict::Skipped: break;
    }
  }

  log_line(s, fmt::format("[LAUNCH] 未找到兼容 Java，准备下载 Temurin {} 运行时",
                          static_cast<unsigned>(required)));
  fs::path runtimes = java_runtimes_dir(s.data_dir);
  std::error_code ec;
  // The folder is made before the installer runs; failing to make it gives the RuntimesFolder
  // error instead of an install error.
  fs::create_directories(runtimes, ec);
  if (ec) return tl::unexpected(java_selection_runtimes_folder(ec.message()));
  // Without an installer, the search ends as a Download error reading "no runtime installer".
  if (!s.install) return install_failed(required, jre_download("no runtime installer"));
  auto installed = s.install(runtimes, required, stop);
  if (!installed) return install_failed(required, installed.error());
  // A runtime is remembered only once it ran: a broken one would otherwise be reused each launch.
  const Judgement judged = judge_candidate(s, *installed, required, stop);
  if (judged.verdict == ProbeVerdict::Stopped) return install_failed(required, jre_cancelled());
  // A fresh runtime that fails the probe gives Unusable, carrying the probe's reason and the
  // executable's path.
  if (judged.verdict == ProbeVerdict::Skipped) return install_failed(required, jre_unusable(*installed, judged.why));
  store_java_path_cache(s.cache, s.cache_dir, required, *installed, s.log);
  return *installed;
}

}  // namespace vornic::java
