#include "platform/host_platform.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

namespace vornic::platform {
namespace {

TEST(HostPlatform, NamesMachinesAsTheGameDocumentsDo) {
  struct Case {
    std::string_view name;
    std::string_view machine;
    std::string_view arch;
    std::string_view bits;
  };
  const Case cases[] = {
      {"x86-64", "x86_64", "x86_64", "64"},
      {"32-bit x86 (i686)", "i686", "x86", "32"},
      {"32-bit x86 (i386)", "i386", "x86", "32"},
      {"64-bit ARM", "aarch64", "arm64", "64"},
      {"32-bit ARM v7", "armv7l", "arm32", "32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlatform p = host_platform_for_machine(c.machine);
    EXPECT_EQ(p.arch, c.arch);
    EXPECT_EQ(p.bits, c.bits);
    EXPECT_EQ(p.os_name, "linux");
    EXPECT_EQ(p.natives_classifier, "natives-linux");
    EXPECT_EQ(p.classpath_separator, ':');
    EXPECT_EQ(p.java_executable, std::filesystem::path("bin/java"));
  }
}

TEST(HostPlatform, UnknownMachineKeepsItsNameAndThisBuildsWordSize) {
  HostPlatform p = host_platform_for_machine("riscv64");
  EXPECT_EQ(p.arch, "riscv64");
  EXPECT_EQ(p.bits, sizeof(void*) == 8 ? "64" : "32");
}

TEST(HostPlatform, RunningMachineMatchesUname) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  HostPlatform expected = host_platform_for_machine(name.machine);
  EXPECT_EQ(host_platform().arch, expected.arch);
  EXPECT_EQ(host_platform().bits, expected.bits);
}

}  // namespace
}  // namespace vornic::platform
