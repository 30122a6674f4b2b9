/*
 * Builds each error value with its kind and its finished display text, so callers compare kinds
 * and show messages without formatting anything. Distribution errors embed the service name and a
 * detail. Platform and JRE errors are nested by message into the distribution and selection
 * errors, so a failed install reads as "自动准备 Java 21 失败: Download failed: ...".
 */
#include "vornic-java/error.h"

#include <fmt/format.h>

namespace vornic::java {

PlatformError platform_unsupported_os() {
  return {PlatformErrorKind::UnsupportedOs, "Unsupported operating system"};
}
PlatformError platform_unsupported_arch() {
  return {PlatformErrorKind::UnsupportedArch, "Unsupported architecture"};
}

// Example: major 8 with name "Zulu" gives "Unsupported Java version 8 for distribution Zulu".
DistributionError distribution_unsupported_version(unsigned major, std::string_view name) {
  return {DistributionErrorKind::UnsupportedVersion,
          fmt::format("Unsupported Java version {} for distribution {}", major, name)};
}
DistributionError distribution_api(std::string_view name, std::string_view detail) {
  return {DistributionErrorKind::Api, fmt::format("API error for {}: {}", name, detail)};
}
DistributionError distribution_json(std::string_view name, std::string_view detail) {
  return {DistributionErrorKind::Json, fmt::format("JSON parse error for {}: {}", name, detail)};
}
DistributionError distribution_no_packages(std::string_view name) {
  return {DistributionErrorKind::NoPackages, fmt::format("No packages found for {}", name)};
}
// Only the platform error's message is kept; its kind is folded into System.
DistributionError distribution_system(const PlatformError& e) {
  return {DistributionErrorKind::System, fmt::format("System error: {}", e.message)};
}
DistributionError distribution_no_checksum(std::string_view name) {
  return {DistributionErrorKind::NoChecksum, fmt::format("No checksum published for {}", name)};
}

JreError jre_not_found(const std::filesystem::path& path) {
  // The path is shown through path.string(), so it appears in the platform's native form.
  return {JreErrorKind::NotFound, fmt::format("JRE not found at {}", path.string())};
}
JreError jre_download(std::string_view detail) {
  return {JreErrorKind::Download, fmt::format("Download failed: {}", detail)};
}
JreError jre_io(std::string_view detail) {
  return {JreErrorKind::Io, fmt::format("IO error: {}", detail)};
}
JreError jre_extraction(std::string_view detail) {
  return {JreErrorKind::Extraction, fmt::format("Extraction failed: {}", detail)};
}
// Carries no detail, since cancelling has only one cause.
JreError jre_cancelled() { return {JreErrorKind::Cancelled, "Installation cancelled"}; }
JreError jre_unusable(const std::filesystem::path& java, std::string_view detail) {
  // java is the probed executable and detail the probe's reason, e.g. ".../temurin_21/bin/java: it
  // is Java 17, 21 is needed".
  return {JreErrorKind::Unusable, fmt::format("Installed runtime does not work: {}: {}", java.string(), detail)};
}

JavaRuntimeError java_runtime_not_found(const std::filesystem::path& path) {
  return {JavaRuntimeErrorKind::NotFound,
          fmt::format("Java runtime not found at {}", path.string())};
}
JavaRuntimeError java_runtime_exit_code(std::int32_t code) {
  // The code is signed, so a negative code prints with its minus sign.
  return {JavaRuntimeErrorKind::ExitCode,
          fmt::format("Process exited with non-zero exit code: {}", code)};
}
JavaRuntimeError java_runtime_spawn(std::string_view detail) {
  return {JavaRuntimeErrorKind::Spawn, fmt::format("Process spawn error: {}", detail)};
}
JavaRuntimeError java_runtime_signal() {
  // No signal number is carried in the text.
  return {JavaRuntimeErrorKind::Signal, "Process terminated by signal"};
}

JavaSelectionError java_selection_runtimes_folder(std::string_view detail) {
  return {JavaSelectionErrorKind::RuntimesFolder, fmt::format("创建 Java 运行时目录失败: {}", detail)};
}
JavaSelectionError java_selection_install(std::uint8_t required, const JreError& e) {
  return {JavaSelectionErrorKind::Install,
          fmt::format("自动准备 Java {} 失败: {}", static_cast<unsigned>(required), e.message)};
}

}  // namespace vornic::java
