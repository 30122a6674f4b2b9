#include "vornic-java/runtime_discovery.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "tests/fakes/fake_java.h"
#include "tests/platform/test_support.h"

namespace vornic::java {
namespace {
namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

fs::path fake_home(const fs::path& home) {
  return fakes::write_fake_java(home, fakes::openjdk_printing("17.0.9"));
}

// A machine laid out in a temporary tree: two install roots, a JAVA_HOME, a PATH folder, and the
// launcher's runtimes folder.
struct FakeMachine {
  TempDir dir;
  fs::path root(std::string_view name) const { return dir.path() / name; }

  JavaSearchPlaces places() const {
    JavaSearchPlaces p;
    p.java_home = root("custom/jdk-21");
    p.path_value = "relative/bin::" + root("usr/bin").string() + ":.";
    p.install_roots = {root("lib/jvm"), root("missing-root"), root("home/.jdks")};
    p.runtimes_dir = root("data/runtimes");
    return p;
  }
};

TEST(RuntimeDiscovery, FindsEachPlaceInOrderWithoutDuplicates) {
  FakeMachine m;
  fs::path java_home = fake_home(m.root("custom/jdk-21"));
  fs::path on_path = fake_home(m.root("usr"));  // usr/bin/java
  fs::path zulu = fake_home(m.root("lib/jvm/zulu-21"));
  fs::path openjdk = fake_home(m.root("lib/jvm/java-17-openjdk-amd64"));
  fake_home(m.root("lib/jvm/.hidden-jdk"));
  ASSERT_TRUE(
      platform::create_symlink("java-17-openjdk-amd64", m.root("lib/jvm/java-1.17.0-openjdk")));
  fs::create_directories(m.root("lib/jvm/openjdk-17/src"));  // a folder without bin/java
  fs::path jdks = fake_home(m.root("home/.jdks/corretto-17.0.10"));
  fs::path unpacked = fake_home(m.root("data/runtimes/temurin_21/jdk-21.0.2+13-jre"));
  fs::path flat = fake_home(m.root("data/runtimes/zulu_17"));  // archive without a top folder

  std::vector<fs::path> expected_machine = {java_home, on_path, openjdk, zulu, jdks};
  EXPECT_EQ(machine_java_executables(m.places()), expected_machine);
  std::vector<fs::path> expected_all = expected_machine;
  expected_all.push_back(unpacked);
  expected_all.push_back(flat);
  EXPECT_EQ(discover_java_executables(m.places()), expected_all);
}

TEST(RuntimeDiscovery, PushComparesPathsExactly) {
  TempDir dir;
  fs::path java = fake_home(dir.path() / "Jdk");
  fs::path upper = dir.path() / "JDK" / "bin" / "java";  // another folder on a case-sensitive disk
  struct Case {
    std::string_view name;
    fs::path offered;
    std::size_t size_after;
  };
  const Case cases[] = {
      {"new path", java, 1},
      {"same path again", java, 1},
      {"same path with a doubled slash", fs::path(dir.path().string() + "//Jdk/bin/java"), 1},
      {"other case, nothing there", upper, 1},
      {"empty path", fs::path(), 1},
  };
  std::vector<fs::path> list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    push_java_candidate(list, c.offered);
    EXPECT_EQ(list.size(), c.size_after);
  }
  fake_home(dir.path() / "JDK");
  push_java_candidate(list, upper);
  EXPECT_EQ(list, (std::vector<fs::path>{java, upper}));
}

TEST(RuntimeDiscovery, SystemPlacesIgnoreARelativeJavaHome) {
  struct Case {
    std::string_view name;
    std::optional<std::string> value;
    std::optional<fs::path> java_home;
  };
  const Case cases[] = {
      {"absolute", "/opt/jdk-21", fs::path("/opt/jdk-21")},
      {"relative", "jdk-21", std::nullopt},
      {"empty", "", std::nullopt},
      {"unset", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("JAVA_HOME", c.value);
    JavaSearchPlaces places = system_java_search_places("/data/runtimes");
    EXPECT_EQ(places.java_home, c.java_home);
    EXPECT_EQ(places.runtimes_dir, fs::path("/data/runtimes"));
    EXPECT_EQ(places.install_roots.front(), fs::path("/usr/lib/jvm"));
  }
}

TEST(RuntimeDiscovery, FindsTheMachinesRealJdks) {
  std::vector<fs::path> homes = java_homes_in("/usr/lib/jvm");
  std::size_t real = 0;
  for (const fs::directory_entry& entry :
       fs::directory_iterator("/usr/lib/jvm", fs::directory_options::skip_permission_denied)) {
    if (!entry.is_symlink() && fs::exists(entry.path() / "bin" / "java")) ++real;
  }
  if (real < 2) GTEST_SKIP() << "this machine has fewer than two JDKs under /usr/lib/jvm";
  EXPECT_EQ(homes.size(), real);
  EXPECT_TRUE(std::is_sorted(homes.begin(), homes.end()));
  JavaSearchPlaces places = system_java_search_places({});
  std::vector<fs::path> all = discover_java_executables(places);
  for (const fs::path& home : homes) {
    EXPECT_NE(std::find(all.begin(), all.end(), home), all.end()) << home;
  }
}

}  // namespace
}  // namespace vornic::java
