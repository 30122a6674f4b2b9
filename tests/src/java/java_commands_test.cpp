/*
 * Tests get_java_versions and validate_java over fake java programs written into temporary
 * folders. CommandRig pairs a temporary folder with a real process launcher and builds a
 * JavaCommandContext whose install roots and runtimes folder lie inside it. Each fake prints
 * chosen "-version" text and exits with a chosen code, so the JSON shows how the probe derives
 * major, version text and validity. The tests cover listing order, skipping and de-duplication,
 * links resolved to the JDK's own path, the environment switches, the machine's real JDKs, and
 * checking a single path.
 */
#include "src/java/java_commands.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "platform/process_launcher.h"
#include "tests/fakes/fake_java.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace quenvar {
namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vornic::fakes::FakeJava;
using vornic::fakes::openjdk_printing;
using vornic::fakes::write_fake_java;
using vornic::fakes::ScopedTempDir;

struct CommandRig {
  ScopedTempDir dir;
  vornic::platform::RealProcessLauncher launcher;

  // Only the install roots and the runtimes folder are set; both lie in the temporary folder.
  JavaCommandContext context(std::optional<std::string> configured) {
    vornic::java::JavaSearchPlaces places;
    places.install_roots = {dir.path() / "jvm"};
    places.runtimes_dir = dir.path() / "runtimes";
    return JavaCommandContext{launcher, std::move(configured), places};
  }
};

// Builds one expected list element with its keys in alphabetical order, since ordered_json dumps
// them in insertion order.
ordered_json entry(const fs::path& path, std::string name, ordered_json major, bool valid,
                   std::string version) {
  return {{"major", major},
          {"name", name},
          {"path", path.string()},
          {"valid", valid},
          {"version", version}};
}

TEST(JavaCommands, ListsEveryRuntimeWithItsProbe) {
  CommandRig rig;
  FakeJava with_options = openjdk_printing("17.0.9");
  // The "Picked up" line comes before the version line; jdk17's expected version text shows the
  // probe skips it.
  with_options.stderr_lines.insert(with_options.stderr_lines.begin(),
                                   "Picked up JAVA_TOOL_OPTIONS: -Xmx2g");
  fs::path configured =
      write_fake_java(rig.dir.path() / "custom" / "graal-21", openjdk_printing("21.0.2"));
  fs::path jdk17 = write_fake_java(rig.dir.path() / "jvm" / "jdk-17", with_options);
  FakeJava broken;
  broken.stderr_lines = {"Error: could not find libjava.so"};
  broken.exit_code = 1;
  fs::path bad = write_fake_java(rig.dir.path() / "jvm" / "broken", broken);
  FakeJava silent;  // prints nothing but exits cleanly: listed as valid without a version
  fs::path quiet = write_fake_java(rig.dir.path() / "jvm" / "quiet", silent);
  fs::path own = write_fake_java(rig.dir.path() / "runtimes" / "temurin_8" / "jdk8u402-jre",
                                 openjdk_printing("1.8.0_402"));

  auto result = get_java_versions(rig.context(configured.string()));
  ASSERT_TRUE(result) << result.error();
  // The configured runtime comes first, then the install root's entries in the order broken,
  // jdk-17, quiet, then the runtimes folder. A failing program keeps its error line as its
  // version, with a null major and valid false.
  ordered_json expected = {
      {"versions",
       ordered_json::array({
           entry(configured, "Java graal-21", 21, true, "openjdk version \"21.0.2\" 2024-01-16"),
           entry(bad, "Java broken", nullptr, false, "Error: could not find libjava.so"),
           entry(jdk17, "Java jdk-17", 17, true, "openjdk version \"17.0.9\" 2024-01-16"),
           entry(quiet, "Java quiet", nullptr, true, "未知版本"),
           entry(own, "Java jdk8u402-jre", 8, true, "openjdk version \"1.8.0_402\" 2024-01-16"),
       })}};
  EXPECT_EQ(result->dump(), expected.dump());  // same keys in the same (alphabetical) order
}

TEST(JavaCommands, ListingSkipsWhatIsNotThereAndListsARuntimeOnce) {
  struct Case {
    std::string_view name;
    std::optional<std::string> configured;
    std::size_t count;
  };
  CommandRig rig;
  fs::path jdk17 = write_fake_java(rig.dir.path() / "jvm" / "jdk-17", openjdk_printing("17.0.9"));
  const Case cases[] = {
      {"configuration not loaded", std::nullopt, 1},
      {"empty configured path", "", 1},
      {"configured path missing", (rig.dir.path() / "gone" / "java").string(), 1},
      {"configured runtime also discovered", jdk17.string(), 1},
  };
  // The count stays 1 in every case. Missing, empty or absent configured paths add nothing, and a
  // configured runtime that the search also finds is not listed twice.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = get_java_versions(rig.context(c.configured));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["versions"].size(), c.count);
    EXPECT_EQ((*result)["versions"][0]["path"], jdk17.string());
  }
  ScopedTempDir empty;
  vornic::platform::RealProcessLauncher launcher;
  JavaCommandContext nothing{launcher, std::nullopt, {}};
  nothing.places.install_roots = {empty.path() / "none"};
  // An install root that does not exist gives an empty list, not an error.
  EXPECT_EQ(get_java_versions(nothing)->dump(), R"({"versions":[]})");
}

// /usr/bin/java and /bin/java lead through links to one JDK: listed once, by the JDK's own path
// and name, wherever the configured path or the search met it first.
TEST(JavaCommands, ListsARuntimeReachedThroughLinksOnceByItsHome) {
  CommandRig rig;
  const fs::path tree = rig.dir.path();
  fs::path jdk = write_fake_java(tree / "jvm" / "java-17-openjdk-amd64", openjdk_printing("17.0.9"));
  fs::create_directories(tree / "usr" / "bin");
  // usr/bin/java links to the fake program, and bin is a relative link to usr/bin, so three paths
  // reach one runtime.
  ASSERT_TRUE(vornic::platform::create_symlink(jdk, tree / "usr" / "bin" / "java"));
  ASSERT_TRUE(vornic::platform::create_symlink("usr/bin", tree / "bin"));
  for (std::optional<std::string> configured :
       {std::optional<std::string>(), std::optional((tree / "bin" / "java").string())}) {
    SCOPED_TRACE(configured.value_or("nothing configured"));
    JavaCommandContext context = rig.context(configured);
    // Both linked folders are put on the search path for this context, alongside the install root
    // that holds the JDK itself.
    context.places.path_value = (tree / "usr" / "bin").string() + ":" + (tree / "bin").string();
    auto result = get_java_versions(context);
    ASSERT_TRUE(result) << result.error();
    ordered_json expected = {
        {"versions", ordered_json::array({entry(jdk, "Java java-17-openjdk-amd64", 17, true,
                                                "openjdk version \"17.0.9\" 2024-01-16")})}};
    EXPECT_EQ(result->dump(), expected.dump());
  }
}

// $JAVA_HOME and $PATH are the values the composition root read into the switches, not the
// process's: a JDK only the switches name is listed, first, and gone when they no longer name it.
TEST(JavaCommands, SearchesJavaHomeAndPathFromTheEnvironmentSwitches) {
  CommandRig rig;
  ConfigStore config{rig.dir.path() / "launcher"};
  fs::path home_java = write_fake_java(rig.dir.path() / "home-jdk", openjdk_printing("21.0.2"));
  fs::path path_java = write_fake_java(rig.dir.path() / "path-jdk", openjdk_printing("17.0.9"));
  struct Case {
    std::string_view name;
    EnvironmentSwitches switches;
    std::vector<fs::path> listed_first;
  };
  EnvironmentSwitches both;
  both.java_home = (rig.dir.path() / "home-jdk").string();
  both.path = (rig.dir.path() / "path-jdk" / "bin").string();
  EnvironmentSwitches relative_home = both;
  // A relative JAVA_HOME is expected to be ignored, while the PATH folder is still searched.
  relative_home.java_home = "home-jdk";
  const Case cases[] = {
      {"both set", both, {home_java, path_java}},
      {"a JAVA_HOME that is not absolute", relative_home, {path_java}},
      {"neither set", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The usual install roots are searched too, so other JDKs on the machine may follow. Only the
    // listed prefix and the absence of unnamed fakes are checked.
    auto result = get_java_versions(
        java_command_context(rig.launcher, config, c.switches, vornic::java::usual_java_install_roots()));
    ASSERT_TRUE(result) << result.error();
    std::vector<fs::path> listed;
    for (const auto& entry : (*result)["versions"]) listed.emplace_back(entry["path"].get<std::string>());
    ASSERT_GE(listed.size(), c.listed_first.size());
    EXPECT_EQ(std::vector<fs::path>(listed.begin(), listed.begin() + c.listed_first.size()), c.listed_first);
    for (const fs::path& fake : {home_java, path_java}) {
      if (std::find(c.listed_first.begin(), c.listed_first.end(), fake) == c.listed_first.end()) {
        EXPECT_EQ(std::find(listed.begin(), listed.end(), fake), listed.end()) << fake;
      }
    }
  }
}

// The major of a real JDK as its "release" file names it (JAVA_VERSION="17.0.15", "1.8.0_402"),
// which the launcher never reads: an oracle for what the probe makes of `java -version`.
std::optional<unsigned> release_major(const fs::path& home) {
  // A missing file leaves the stream failed, so the loop does not run and the result is nullopt.
  std::ifstream in(home / "release");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("JAVA_VERSION=\"")) continue;
    // Skips the 14 characters of JAVA_VERSION=". For example, "17.0.15" becomes 17 because strtoul
    // stops at the dot; "1.8.0_402" loses its "1." and gives 8.
    std::string version = line.substr(14);
    if (version.starts_with("1.")) version = version.substr(2);
    return static_cast<unsigned>(std::strtoul(version.c_str(), nullptr, 10));
  }
  return std::nullopt;
}

// Every real JDK under /usr/lib/jvm (the JDK 17 the test set-up installs at least) is listed with
// the major its own "-version" gives.
TEST(JavaCommands, ListsTheMachinesRealJdksWithTheirMajors) {
  std::vector<std::pair<fs::path, unsigned>> installed;
  std::error_code ec;
  // The error code makes a missing /usr/lib/jvm yield no entries, which leads to the skip below.
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/jvm", ec)) {
    // Links and hidden entries are skipped, so an alias of a JDK does not add a second expected
    // path.
    if (entry.is_symlink() || entry.path().filename().string().starts_with('.')) continue;
    const fs::path java = entry.path() / "bin" / "java";
    if (auto major = release_major(entry.path()); major && fs::exists(java)) installed.emplace_back(java, *major);
  }
  if (installed.empty()) GTEST_SKIP() << "this machine has no JDK under /usr/lib/jvm";
  vornic::platform::RealProcessLauncher launcher;
  JavaCommandContext context{launcher, std::nullopt,
                             vornic::java::system_java_search_places(std::nullopt, std::nullopt, std::nullopt, {})};
  auto result = get_java_versions(context);
  ASSERT_TRUE(result) << result.error();
  for (const auto& [java, major] : installed) {
    SCOPED_TRACE(java.string());
    bool listed = false;
    for (const auto& entry : (*result)["versions"]) {
      if (entry["path"] != java.string()) continue;
      listed = true;
      EXPECT_EQ(entry["major"], major);
      EXPECT_EQ(entry["valid"], true);
      // The name comes from the JDK's folder, two levels above bin/java.
      EXPECT_EQ(entry["name"], "Java " + java.parent_path().parent_path().filename().string());
    }
    EXPECT_TRUE(listed);
  }
}

TEST(JavaCommands, ValidatesOnePath) {
  CommandRig rig;
  fs::path jdk8 = write_fake_java(rig.dir.path() / "jdk8", openjdk_printing("1.8.0_391"));
  fs::path not_java = rig.dir.path() / "notes.txt";
  std::ofstream(not_java) << "hello";
  struct Case {
    std::string_view name;
    std::string path;
    std::string expected;  // the JSON answer, or the error text
    bool fails;
  };
  // A folder or a non-program file gives valid false with a null major, not an error. A missing or
  // empty path is an error.
  const Case cases[] = {
      {"a runtime", jdk8.string(),
       R"({"major":8,"path":")" + jdk8.string() +
           R"(","valid":true,"version":"openjdk version \"1.8.0_391\" 2024-01-16"})",
       false},
      {"a folder", rig.dir.path().string(),
       R"({"major":null,"path":")" + rig.dir.path().string() +
           R"(","valid":false,"version":"未知版本"})",
       false},
      {"a file that is not a program", not_java.string(),
       R"({"major":null,"path":")" + not_java.string() + R"(","valid":false,"version":"未知版本"})",
       false},
      {"nothing there", (rig.dir.path() / "missing").string(),
       "Java 路径不存在: " + (rig.dir.path() / "missing").string(), true},
      {"empty path", "", "Java 路径不存在: ", true},
      // The system would read the path only up to the NUL, naming the runtime before it.
      {"NUL after a real runtime", jdk8.string() + std::string("\0/x", 3),
       "Java 路径不存在: " + jdk8.string() + std::string("\0/x", 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = validate_java(rig.context(std::nullopt), c.path);
    if (c.fails) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.expected);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->dump(), c.expected);
    }
  }
}

}  // namespace
}  // namespace quenvar
