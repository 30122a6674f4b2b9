/*
 * Checks that java_platform_for turns each machine name from host_platform_for_machine into the
 * os, architecture and archive type used for runtime downloads, or into an "Unsupported
 * architecture" error.
 */
#include "vornic-java/java_platform.h"

#include <gtest/gtest.h>

namespace vornic::java {
namespace {

TEST(JavaPlatform, NamesTheMachineToTheServices) {
  struct Case {
    std::string_view machine;
    std::optional<std::string_view> arch;  // nullopt: unsupported
  };
  const Case cases[] = {
      {"x86_64", "x64"},         {"amd64", "x64"},       {"aarch64", "aarch64"},
      {"armv7l", "arm"},         {"i686", std::nullopt},  // no current 32-bit x86 runtimes for
                                                          // Linux
      {"riscv64", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // Several machine spellings share one download architecture, so x86_64 and amd64 both come out
    // as x64.
    auto p = java_platform_for(platform::host_platform_for_machine(c.machine));
    if (!c.arch) {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().message, "Unsupported architecture");
      continue;
    }
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->os, "linux");
    EXPECT_EQ(p->arch, *c.arch);
    EXPECT_EQ(p->archive_type, "tar.gz");
  }
}

}  // namespace
}  // namespace vornic::java
