/*
 * Maps the host's OS and architecture names to the texts the distribution services use. It accepts
 * Linux only, with three architectures, and always uses tar.gz archives.
 */
#include "vornic-java/java_platform.h"

namespace vornic::java {

tl::expected<JavaPlatform, PlatformError> java_platform_for(const platform::HostPlatform& host) {
  // The OS is checked first, so a non-Linux host reports UnsupportedOs whatever its architecture.
  if (host.os_name != "linux") return tl::unexpected(platform_unsupported_os());
  std::string arch;
  if (host.arch == "x86_64") {
    arch = "x64";
  } else if (host.arch == "arm64") {
    arch = "aarch64";
  } else if (host.arch == "arm32") {
    arch = "arm";
  } else {
    return tl::unexpected(platform_unsupported_arch());
  }
  return JavaPlatform{"linux", std::move(arch), "tar.gz"};
}

tl::expected<JavaPlatform, PlatformError> current_java_platform() {
  return java_platform_for(platform::host_platform());
}

}  // namespace vornic::java
