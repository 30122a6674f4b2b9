#pragma once
// The one description of the machine we run on, read wherever OS-specific names are needed.

#include <filesystem>
#include <string>
#include <string_view>

namespace vornic::platform {

// Names the game's documents, library lists and Java runtimes use for this machine.
struct HostPlatform {
  std::string os_name;             // name in OS rules: "linux"
  std::string natives_classifier;  // "natives-linux"
  std::string arch;                // as the game names it: "x86_64", "x86", "arm64", "arm32"
  std::string bits;                // "64" or "32": the value of "${arch}" in old natives keys
  char classpath_separator = ':';
  std::filesystem::path java_executable;  // relative to a runtime's home: "bin/java"
};

// The platform for a `uname -m` machine name ("x86_64", "i686", "aarch64", "armv7l", ...).
// An unknown machine keeps its own name as arch, with bits from this build's pointer size.
HostPlatform host_platform_for_machine(std::string_view machine);

// The running machine, computed once.
const HostPlatform& host_platform();

}  // namespace vornic::platform
