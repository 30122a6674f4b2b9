#pragma once
// How the running system is named to the Java distribution services.

#include <string>

#include <tl/expected.hpp>

#include "platform/host_platform.h"
#include "vornic-java/error.h"

namespace vornic::java {

// The three texts every distribution request is built from.
struct JavaPlatform {
  std::string os;            // "linux"
  std::string arch;          // "x64", "aarch64", "arm"
  std::string archive_type;  // "tar.gz"
};

// The distribution names for a host: x86_64 is "x64", arm64 "aarch64", arm32 "arm". Other
// machines (32-bit x86 has no current runtimes on Linux) give UnsupportedArch; a non-Linux OS
// name gives UnsupportedOs.
tl::expected<JavaPlatform, PlatformError> java_platform_for(const platform::HostPlatform& host);

// The running machine's platform.
tl::expected<JavaPlatform, PlatformError> current_java_platform();

}  // namespace vornic::java
