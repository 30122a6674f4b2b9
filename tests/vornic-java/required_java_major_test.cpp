#include "vornic-java/required_java_major.h"

#include <gtest/gtest.h>

namespace vornic::java {
namespace {

TEST(RequiredJavaMajor, FollowsTheGameVersion) {
  struct Case {
    std::string_view version;
    unsigned major;
  };
  const Case cases[] = {
      {"1.7.10", 8},  {"1.12.2", 8},   {"1.16.5", 8},
      {"1.17", 16},   {"1.17.1", 16},  // they need Java 16; 8 cannot start them
      {"1.18", 17},   {"1.18.2", 17},  {"1.20.1", 17},
      {"1.20.4", 17}, {"1.20.5", 21},  {"1.20.6", 21},
      {"1.21", 21},   {"1.21.1", 21},  {"2.0", 21},
      {"", 8},        {"snapshot", 8}, {"1.x.5", 8},  // parts that are not numbers count as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(required_java_major(c.version), c.major);
  }
}

}  // namespace
}  // namespace vornic::java
