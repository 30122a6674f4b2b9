/*
 * Plants a table of environment variables, then checks that child_environment() drops the two
 * launcher keys by exact, case-sensitive name while keeping lookalike names and ordinary variables
 * with their values unchanged.
 */
#include "vornic-core/child_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fakes/scoped_env.h"

namespace vornic::core {
namespace {

using fakes::ScopedEnv;

TEST(ChildEnvironment, DropsOnlyTheLaunchersOwnKeys) {
  struct Row {
    const char* name;
    const char* value;
    bool seen_by_children;
  } rows[] = {
      {"CURSEFORGE_API_KEY", "cf-planted-key", false},
      {"MICROSOFT_AUTH_CLIENT_ID", "planted-client-id", false},
      // Names that only look alike are not the launcher's.
      {"curseforge_api_key", "lower-case", true},
      {"CURSEFORGE_API_KEY_OLD", "longer-name", true},
      {"XMICROSOFT_AUTH_CLIENT_ID", "prefixed", true},
      // What a child needs to run keeps its place.
      {"PATH", "/usr/bin:/bin", true},
      {"HOME", "/home/player", true},
      {"JAVA_TOOL_OPTIONS", "-Xmx2g", true},
  };
  // Held through unique_ptr so no ScopedEnv is moved as the vector grows, and all stay alive until
  // the checks end.
  std::vector<std::unique_ptr<ScopedEnv>> planted;
  for (const Row& row : rows) planted.push_back(std::make_unique<ScopedEnv>(row.name, row.value));
  const auto env = child_environment();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.seen_by_children) {
      ASSERT_TRUE(env.contains(row.name));
      EXPECT_EQ(env.at(row.name), row.value);
    } else {
      EXPECT_FALSE(env.contains(row.name));
    }
  }
}

}  // namespace
}  // namespace vornic::core
