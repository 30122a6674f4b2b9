#pragma once
// Error kinds of the Java runtime library. Each value carries its whole display text, built by
// the functions below so the texts stay fixed in one place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vornic::java {

// Why the running system cannot be named to a distribution service.
enum class PlatformErrorKind { UnsupportedOs, UnsupportedArch };

struct PlatformError {
  PlatformErrorKind kind = PlatformErrorKind::UnsupportedOs;
  std::string message;  // "Unsupported operating system", "Unsupported architecture"
};

PlatformError platform_unsupported_os();
PlatformError platform_unsupported_arch();

// Why no download address (with its checksum) could be found at a distribution service.
enum class DistributionErrorKind { UnsupportedVersion, Api, Json, NoPackages, System, NoChecksum };

struct DistributionError {
  DistributionErrorKind kind = DistributionErrorKind::Api;
  std::string message;
};

// "Unsupported Java version {major} for distribution {name}"
DistributionError distribution_unsupported_version(unsigned major, std::string_view name);
// "API error for {name}: {detail}"
DistributionError distribution_api(std::string_view name, std::string_view detail);
// "JSON parse error for {name}: {detail}"
DistributionError distribution_json(std::string_view name, std::string_view detail);
// "No packages found for {name}"
DistributionError distribution_no_packages(std::string_view name);
// "System error: {platform error}"
DistributionError distribution_system(const PlatformError& e);
// "No checksum published for {name}": a runtime is never installed unchecked.
DistributionError distribution_no_checksum(std::string_view name);

// Why a runtime install failed.
enum class JreErrorKind { NotFound, Download, Io, Extraction, Cancelled, Unusable };

struct JreError {
  JreErrorKind kind = JreErrorKind::Download;
  std::string message;
};

JreError jre_not_found(const std::filesystem::path& path);  // "JRE not found at {}"
JreError jre_download(std::string_view detail);             // "Download failed: {}"
JreError jre_io(std::string_view detail);  // "IO error: {}"
JreError jre_extraction(std::string_view detail);  // "Extraction failed: {}"
JreError jre_cancelled();                          // "Installation cancelled"
// "Installed runtime does not work: {java}: {detail}": it failed the check run once installed.
JreError jre_unusable(const std::filesystem::path& java, std::string_view detail);

// Why the game's Java process could not be run, or how it ended badly.
enum class JavaRuntimeErrorKind { NotFound, ExitCode, Spawn, Signal };

struct JavaRuntimeError {
  JavaRuntimeErrorKind kind = JavaRuntimeErrorKind::Spawn;
  std::string message;
};

JavaRuntimeError java_runtime_not_found(
    const std::filesystem::path& path);  // "Java runtime not found at {}"
JavaRuntimeError java_runtime_exit_code(
    std::int32_t code);  // "Process exited with non-zero exit code: {}"
JavaRuntimeError java_runtime_spawn(std::string_view detail);  // "Process spawn error: {}"
JavaRuntimeError java_runtime_signal();                        // "Process terminated by signal"

// Why the launch got no Java: its runtimes folder could not be made, or the download failed.
enum class JavaSelectionErrorKind { RuntimesFolder, Install };

struct JavaSelectionError {
  JavaSelectionErrorKind kind = JavaSelectionErrorKind::Install;
  std::string message;
};

// "创建 Java 运行时目录失败: {detail}"
JavaSelectionError java_selection_runtimes_folder(std::string_view detail);
// "自动准备 Java {required} 失败: {JreError text}"
JavaSelectionError java_selection_install(std::uint8_t required, const JreError& e);

template <class T>
using JreResult = tl::expected<T, JreError>;
template <class T>
using DistributionResult = tl::expected<T, DistributionError>;

}  // namespace vornic::java
