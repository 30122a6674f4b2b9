#pragma once
// Stand-in for platform/host_platform.h until the platform layer lands.

#include <string>

namespace vornic::platform {

struct HostPlatform {
  std::string rule_os = "linux";
  std::string natives_classifier = "natives-linux";
  std::string arch = "64";
};

inline HostPlatform host_platform() { return {}; }

}  // namespace vornic::platform
