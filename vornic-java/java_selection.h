#pragma once
// Choosing the Java runtime a launch runs on: from the path cache, from the machine, or from a
// checked Temurin download, whichever answers first.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/log_sink.h"
#include "platform/process_launcher.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-java/error.h"
#include "vornic-java/java_path_cache.h"
#include "vornic-java/runtime_discovery.h"

namespace vornic::java {

// Installs Temurin `major` into the runtimes folder and gives the path of its java.
using RuntimeInstaller = std::function<JreResult<std::filesystem::path>(
    const std::filesystem::path& runtimes_dir, std::uint8_t major, std::stop_token stop)>;

// Everything the selection reads and writes, handed in by the launch.
struct JavaSelection {
  platform::ProcessLauncher& launcher;
  JavaPathCache& cache;
  std::filesystem::path cache_dir;  // per-user cache folder: "launch/java-{n}.path"
  std::filesystem::path data_dir;   // per-user data folder: "runtimes"
  // The configured Java (`jvm_path`) as the launch loaded it; nullopt when none could be read.
  std::optional<std::string> configured_java;
  JavaSearchPlaces machine;  // $JAVA_HOME, $PATH and the install roots
  RuntimeInstaller install;
  platform::LogSink log;  // "[LAUNCH]" lines
};

// Temurin from the distribution services at `endpoints`, through `client` (checked download).
RuntimeInstaller temurin_installer(const core::HttpClient& client, core::ServiceEndpoints endpoints);

// data_dir / "runtimes".
std::filesystem::path java_runtimes_dir(const std::filesystem::path& data_dir);

// Candidates in probing order, without duplicates: the launcher's own runtimes, the configured
// Java (trimmed; an empty one adds nothing), then the machine's runtimes.
std::vector<std::filesystem::path> collect_java_candidates(const JavaSelection& selection);

// A Java executable whose major is at least `required`: the cached choice when its file still
// exists, else the first candidate that reports a fitting major (remembered for `required`),
// else a Temurin download, probed as the candidates are before it is remembered (one that fails
// is not: jre_unusable). Errors: "创建 Java 运行时目录失败: {e}" and
// "自动准备 Java {required} 失败: {JreError text}" (also when stopped).
tl::expected<std::filesystem::path, JavaSelectionError> ensure_java_runtime(const JavaSelection& selection,
                                                                            std::uint8_t required,
                                                                            std::stop_token stop = {});

}  // namespace vornic::java
