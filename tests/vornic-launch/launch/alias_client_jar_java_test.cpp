// A real JVM started with the built arguments of an aliased instance must find the client JAR
// named by -Dminecraft.client.jar, although "libraries" in the alias root is a link into the
// real game root (the kernel resolves ".." after following it).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/path_search.h"
#include "platform/process_launcher.h"
#include "platform/run_capture.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-launch/launch/instance_resolution.h"
#include "vornic-launch/launch/launch_arguments.h"
#include "vornic-launch/launch/launch_rules.h"
#include "vornic-loaders/json_file.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using fakes::write_file;

constexpr const char* kCheckProgram = R"(
public class CheckClientJar {
  public static void main(String[] args) {
    String jar = System.getProperty("minecraft.client.jar");
    System.out.println(jar);
    System.exit(jar != null && new java.io.File(jar).isFile() ? 0 : 3);
  }
}
)";

// Generous: only a hung JVM should ever reach it.
constexpr std::chrono::minutes kJvmLimit{5};

TEST(AliasClientJar, JavaFindsTheClientJarThroughTheAlias) {
  const fs::path javac = "/usr/bin/javac", java = "/usr/bin/java";
  if (!fs::exists(javac) || !fs::exists(java)) GTEST_SKIP() << "no JDK on this machine";
  fakes::ScopedTempDir tmp;
  const fs::path inst = tmp / "游戏" / "整合包A";
  const fs::path version_dir = inst / "versions" / "1.20.1";
  write_file(version_dir / "1.20.1.json", R"({"id":"1.20.1","mainClass":"CheckClientJar",
      "arguments":{"game":[],"jvm":["-Dminecraft.client.jar=${library_directory}/../1.20.1.jar","-cp","${classpath}"]}})");
  write_file(version_dir / "1.20.1.jar", "client jar bytes");

  // The "game": one class in a classpath folder below libraries. That folder links to an ASCII one
  // javac writes to: in the POSIX locale a JVM can name no non-ASCII path, and it resolves the
  // links of its class path (the client JAR's path it is given is not resolved).
  const fs::path classes = inst / "libraries" / "checker";
  write_file(tmp / "src" / "CheckClientJar.java", kCheckProgram);
  platform::RealProcessLauncher launcher;
  platform::ProcessSpec compile;
  compile.program = javac;
  compile.args = {"-d", (tmp / "classes").string(), (tmp / "src" / "CheckClientJar.java").string()};
  auto compiled = platform::run_capture(launcher, compile, kJvmLimit);
  ASSERT_TRUE(compiled);
  ASSERT_EQ(compiled->status.exit_code(), 0) << compiled->stderr_text;
  fs::create_directories(classes.parent_path());
  fs::create_directory_symlink(tmp / "classes", classes);

  auto config = resolve_local_launch_config({inst, "整合包A", std::nullopt, tmp / "home" / ".quenvar" / "launch-roots"},
                                            [](std::string_view) {});
  ASSERT_TRUE(config) << config.error().text();
  ASSERT_NE(config->game_root, inst) << "the non-ASCII root is launched through an alias";

  auto doc = loaders::read_json_file(config->version_json_path);
  ASSERT_TRUE(doc);
  loaders::Version version;
  version.main_class.main_class = "CheckClientJar";
  version.arguments.jvm = version_json_arguments(*doc, "jvm", "linux");
  version.libraries = {{"checker", {}, "checker", {}, {}}};
  const platform::HostPlatform host = platform::host_platform_for_machine("x86_64");
  const LaunchProfile profile{"Steve", "uuid", std::nullopt};
  const std::vector<std::string> args = build_launch_arguments(
      {version, *config, profile, "offline", tmp / "home" / ".quenvar" / "launch-roots", {}, host});

  platform::ProcessSpec run;
  run.program = java;
  run.args = args;
  run.cwd = config->game_root;
  auto ran = platform::run_capture(launcher, run, kJvmLimit);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status.exit_code(), 0) << "client.jar=" << ran->stdout_text << ran->stderr_text;
  EXPECT_TRUE(ran->stdout_text.starts_with(config->game_root.string())) << ran->stdout_text;
}

}  // namespace
}  // namespace vornic::launch
