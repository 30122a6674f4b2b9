/*
 * Tests how Java executables are found on a machine. Fake JDK homes are written into a temporary
 * tree, a JavaSearchPlaces value names where to look, and machine_java_executables and
 * discover_java_executables are checked for what they return and in what order.
 * push_java_candidate is tested on its own as the step that adds one path to a list: it merges
 * paths that reach one binary through links and keeps the place of the first one met.
 * system_java_search_places is checked as a builder of search places from values handed in. One
 * test compares against the real /usr/lib/jvm and is skipped when that folder holds no JDK.
 */
#include "vornic-java/runtime_discovery.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "tests/fakes/fake_java.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::java {
namespace {
namespace fs = std::filesystem;
using fakes::ScopedTempDir;

// Writes a fake java under home/bin that reports version 17.0.9 and returns its path. The lists in
// these tests are compared against these returned paths.
fs::path fake_home(const fs::path& home) {
  return fakes::write_fake_java(home, fakes::openjdk_printing("17.0.9"));
}

// A machine laid out in a temporary tree: two install roots, a JAVA_HOME, a PATH folder, and the
// launcher's runtimes folder.
struct FakeMachine {
  ScopedTempDir dir;
  fs::path root(std::string_view name) const { return dir.path() / name; }

  JavaSearchPlaces places() const {
    JavaSearchPlaces p;
    p.java_home = root("custom/jdk-21");
    // The PATH value wraps one absolute folder in a relative entry, an empty entry between the
    // doubled colons, and '.'. Only the java under the absolute folder is expected from it.
    p.path_value = "relative/bin::" + root("usr/bin").string() + ":.";
    // missing-root does not exist, and the search must go on past it to home/.jdks.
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
  // A dot-named home holds a java but is expected in neither list.
  fake_home(m.root("lib/jvm/.hidden-jdk"));
  // A link to an existing home must not add a second entry for the same binary.
  ASSERT_TRUE(
      platform::create_symlink("java-17-openjdk-amd64", m.root("lib/jvm/java-1.17.0-openjdk")));
  fs::create_directories(m.root("lib/jvm/openjdk-17/src"));  // a folder without bin/java
  fs::path jdks = fake_home(m.root("home/.jdks/corretto-17.0.10"));
  // Under the runtimes folder a java is found one level deeper, inside the unpacked archive's top
  // folder, or directly in a flat one.
  fs::path unpacked = fake_home(m.root("data/runtimes/temurin_21/jdk-21.0.2+13-jre"));
  fs::path flat = fake_home(m.root("data/runtimes/zulu_17"));  // archive without a top folder

  // Expected order is JAVA_HOME, then PATH, then each install root in turn with its homes sorted
  // by name (java-17-openjdk-amd64 before zulu-21). The link, the hidden folder and openjdk-17
  // without bin/java are all absent.
  std::vector<fs::path> expected_machine = {java_home, on_path, openjdk, zulu, jdks};
  EXPECT_EQ(machine_java_executables(m.places()), expected_machine);
  // The full discovery is the machine list followed by the runtimes folder's executables.
  std::vector<fs::path> expected_all = expected_machine;
  expected_all.push_back(unpacked);
  expected_all.push_back(flat);
  EXPECT_EQ(discover_java_executables(m.places()), expected_all);
}

// One list is shared across cases and its size is checked after each push. A repeated path, the
// same path spelled with a doubled slash, a path with nothing behind it and an empty path each
// leave the single entry.
TEST(RuntimeDiscovery, PushTellsPathsOfDifferentFilesApart) {
  ScopedTempDir dir;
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
  // Once a file exists in the upper-case folder, the same path is accepted as a second entry. So
  // the earlier refusal came from nothing being there, not from a spelling that differs only in
  // case.
  fake_home(dir.path() / "JDK");
  push_java_candidate(list, upper);
  EXPECT_EQ(list, (std::vector<fs::path>{java, upper}));
}

// One JDK reached through links, as a distribution lays it out: /usr/bin/java leads through an
// alternatives link to the JDK's bin/java, and /bin is a link to /usr/bin.
struct LinkedJdk {
  ScopedTempDir dir;
  fs::path jdk = fake_home(dir.path() / "usr/lib/jvm/java-17-openjdk-amd64");
  fs::path usr_bin = dir.path() / "usr/bin/java";
  fs::path bin = dir.path() / "bin/java";
  fs::path outside = dir.path() / "opt/links/bin/java";  // a home that does not hold the JDK

  // Builds the chain usr/bin/java to etc/alternatives/java to the JDK's bin/java. It also makes
  // bin a relative link to usr/bin and points opt/links/bin/java at usr/bin/java.
  LinkedJdk() {
    fs::create_directories(dir.path() / "etc/alternatives");
    fs::create_directories(usr_bin.parent_path());
    fs::create_directories(outside.parent_path());
    EXPECT_TRUE(platform::create_symlink(jdk, dir.path() / "etc/alternatives/java"));
    EXPECT_TRUE(platform::create_symlink("../../etc/alternatives/java", usr_bin));
    EXPECT_TRUE(platform::create_symlink("usr/bin", dir.path() / "bin"));
    EXPECT_TRUE(platform::create_symlink(usr_bin, outside));
  }
};

// Every order of paths that includes the JDK's binary collapses to the JDK's own path. With only
// links, bin/java and opt/links/bin/java give way to usr/bin/java. opt/links/bin/java is kept only
// when it is the sole path met.
TEST(RuntimeDiscovery, PathsLeadingToOneBinaryAreOneEntryNamedByItsHome) {
  LinkedJdk m;
  struct Case {
    std::string_view name;
    std::vector<fs::path> met;
    fs::path kept;
  };
  const Case cases[] = {
      {"links first, as PATH finds them", {m.usr_bin, m.bin, m.jdk}, m.jdk},
      {"the JDK first", {m.jdk, m.usr_bin, m.bin}, m.jdk},
      {"the JDK between the links", {m.bin, m.jdk, m.usr_bin}, m.jdk},
      {"a link outside any home, then the JDK", {m.outside, m.jdk}, m.jdk},
      {"only links: the home closest above the binary", {m.bin, m.outside, m.usr_bin}, m.usr_bin},
      {"only a link whose home holds nothing", {m.outside}, m.outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> list;
    for (const fs::path& path : c.met) push_java_candidate(list, path);
    EXPECT_EQ(list, std::vector<fs::path>{c.kept});
  }
  // The entry keeps the place of the first path met: the order of the search stays the order of
  // the list.
  fs::path other = fake_home(m.dir.path() / "usr/lib/jvm/zulu-21");
  std::vector<fs::path> list;
  // usr/bin/java fixes the entry at index 0. When the JDK path arrives third, it renames that
  // entry but does not move it, so zulu stays second.
  for (const fs::path& path : {m.usr_bin, other, m.jdk}) push_java_candidate(list, path);
  EXPECT_EQ(list, (std::vector<fs::path>{m.jdk, other}));
}

TEST(RuntimeDiscovery, AJdkWhoseJavaLinksIntoItsJreIsListedByTheJdk) {
  ScopedTempDir dir;
  fs::path jdk = dir.path() / "usr/lib/jvm/java-8-openjdk-amd64";
  fs::path jre_java = fake_home(jdk / "jre");
  fs::path jdk_java = jdk / "bin/java";
  fs::create_directories(jdk_java.parent_path());
  // The JDK's bin/java is a relative link into its own jre, and usr/bin/java links to that
  // bin/java.
  ASSERT_TRUE(platform::create_symlink("../jre/bin/java", jdk_java));
  fs::path usr_bin = dir.path() / "usr/bin/java";
  fs::create_directories(usr_bin.parent_path());
  ASSERT_TRUE(platform::create_symlink(jdk_java, usr_bin));

  JavaSearchPlaces places;
  places.path_value = usr_bin.parent_path().string();
  places.install_roots = {dir.path() / "usr/lib/jvm"};
  // The search yields one entry named by the JDK's bin/java, even though the real file lives under
  // jre.
  EXPECT_EQ(machine_java_executables(places), std::vector<fs::path>{jdk_java});
  std::vector<fs::path> list;
  for (const fs::path& path : {usr_bin, jre_java}) push_java_candidate(list, path);
  // Pushed without the JDK's bin/java among them, the links collapse to the jre's java, the file
  // they all reach.
  EXPECT_EQ(list, std::vector<fs::path>{jre_java});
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
    // JAVA_HOME is kept only when absolute. The PATH value, including its relative jdk/bin entry,
    // and the runtimes folder pass through unchanged, and /usr/lib/jvm is always the first install
    // root.
    JavaSearchPlaces places = system_java_search_places(c.value, "/opt/bin:jdk/bin", std::nullopt, "/data/runtimes");
    EXPECT_EQ(places.java_home, c.java_home);
    EXPECT_EQ(places.path_value, "/opt/bin:jdk/bin");
    EXPECT_EQ(places.runtimes_dir, fs::path("/data/runtimes"));
    EXPECT_EQ(places.install_roots.front(), fs::path("/usr/lib/jvm"));
  }
  // An unset PATH becomes an empty string.
  EXPECT_EQ(system_java_search_places("/opt/jdk-21", std::nullopt, std::nullopt, {}).path_value, "");
}

// The home folder is a value like $JAVA_HOME: ~/.jdks is searched below the one handed in, and
// the process's own $HOME is never consulted.
TEST(RuntimeDiscovery, SystemPlacesTakeTheHomeFolderAsAValue) {
  // HOME points elsewhere, so a result containing it would show the environment had been read.
  vornic::fakes::ScopedEnv home("HOME", "/home/from-the-environment");
  const std::vector<fs::path> usual = {"/usr/lib/jvm", "/usr/lib64/jvm", "/opt/java"};
  std::vector<fs::path> with_home = usual;
  with_home.push_back("/home/player/.jdks");
  EXPECT_EQ(system_java_search_places(std::nullopt, std::nullopt, fs::path("/home/player"), {}).install_roots, with_home);
  // With no home folder given, only the three usual roots are listed, in this order.
  EXPECT_EQ(system_java_search_places(std::nullopt, std::nullopt, std::nullopt, {}).install_roots, usual);
  // Roots handed in (none, where a test hides the machine's runtimes) stand in for the usual ones.
  EXPECT_EQ(system_java_search_places(std::nullopt, std::nullopt, fs::path("/home/player"), {}, {}).install_roots,
            std::vector<fs::path>{"/home/player/.jdks"});
}

TEST(RuntimeDiscovery, FindsTheMachinesRealJdks) {
  // Counts the non-link folders under the real /usr/lib/jvm that hold bin/java, and expects
  // java_homes_in to return that many paths, sorted.
  std::vector<fs::path> homes = java_homes_in("/usr/lib/jvm");
  std::size_t real = 0;
  for (const fs::directory_entry& entry :
       fs::directory_iterator("/usr/lib/jvm", fs::directory_options::skip_permission_denied)) {
    // Linked homes are not counted, matching the earlier test where a symlinked home adds no
    // entry.
    if (!entry.is_symlink() && fs::exists(entry.path() / "bin" / "java")) ++real;
  }
  if (real == 0) GTEST_SKIP() << "this machine has no JDK under /usr/lib/jvm";
  EXPECT_EQ(homes.size(), real);
  EXPECT_TRUE(std::is_sorted(homes.begin(), homes.end()));
  JavaSearchPlaces places = system_java_search_places(std::nullopt, std::nullopt, std::nullopt, {});
  std::vector<fs::path> all = discover_java_executables(places);
  for (const fs::path& home : homes) {
    // Each path from java_homes_in must equal an entry of the full discovery list, which holds
    // java executables.
    EXPECT_NE(std::find(all.begin(), all.end(), home), all.end()) << home;
  }
}

}  // namespace
}  // namespace vornic::java
