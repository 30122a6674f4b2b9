#pragma once
// Reading what a Java runtime prints for "-version".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornic::java {

struct JavaVersionOutput {
  // The line that names the version ("openjdk version \"17.0.9\" 2023-10-17"); without one, the
  // first non-empty line that is not a "Picked up ..." notice; empty when there is none.
  std::string summary;
  // The quoted version text ("17.0.9", "1.8.0_391", "25-ea"); empty without a version line.
  std::string version;
  // 8 for "1.8.0_391", 17 for "17.0.9", 25 for "25-ea"; nullopt without a version line, for a
  // lone "1", or when the number does not fit 32 bits.
  std::optional<std::uint32_t> major;
};

// The version is read only from a line of the form `<name> version "<text>"` (openjdk, java,
// ...), so the notices a runtime prints first when JAVA_TOOL_OPTIONS, _JAVA_OPTIONS or
// JDK_JAVA_OPTIONS are set ("Picked up JAVA_TOOL_OPTIONS: -Xmx2g") are never read as a version.
// A line over 1 KiB is read neither as the version line nor as the summary.
JavaVersionOutput read_java_version_output(std::string_view text);

}  // namespace vornic::java
