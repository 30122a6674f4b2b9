#include "platform/host_platform.h"

#include <sys/utsname.h>

#include <array>

namespace vornic::platform {
namespace {

struct MachineName {
  std::string_view machine;  // as uname reports it
  std::string_view arch;     // as the game's documents name it
  std::string_view bits;
};

constexpr std::array kMachines = {
    MachineName{"x86_64", "x86_64", "64"}, MachineName{"amd64", "x86_64", "64"},
    MachineName{"i386", "x86", "32"},      MachineName{"i486", "x86", "32"},
    MachineName{"i586", "x86", "32"},      MachineName{"i686", "x86", "32"},
    MachineName{"aarch64", "arm64", "64"}, MachineName{"arm64", "arm64", "64"},
    MachineName{"armv6l", "arm32", "32"},  MachineName{"armv7l", "arm32", "32"},
    MachineName{"armv8l", "arm32", "32"},
};

}  // namespace

HostPlatform host_platform_for_machine(std::string_view machine) {
  HostPlatform p;
  p.os_name = "linux";
  p.natives_classifier = "natives-linux";
  p.classpath_separator = ':';
  p.java_executable = "bin/java";
  p.arch = std::string(machine);
  p.bits = sizeof(void*) == 8 ? "64" : "32";
  for (const auto& m : kMachines) {
    if (m.machine == machine) {
      p.arch = std::string(m.arch);
      p.bits = std::string(m.bits);
      break;
    }
  }
  return p;
}

const HostPlatform& host_platform() {
  static const HostPlatform platform = [] {
    utsname name{};
    if (uname(&name) != 0) {
      // uname cannot fail with a valid buffer; fall back to what this build targets.
      return host_platform_for_machine(sizeof(void*) == 8 ? "x86_64" : "i686");
    }
    return host_platform_for_machine(name.machine);
  }();
  return platform;
}

}  // namespace vornic::platform
