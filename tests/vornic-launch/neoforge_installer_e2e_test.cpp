// A NeoForge installer JAR built here with the machine's JDK (javac and jar), read by the loader
// layer, run by the launch step with the real java, and its outputs synced onto the instance.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/path_search.h"
#include "platform/process_launcher.h"
#include "platform/run_capture.h"
#include "vornic-loaders/json_file.h"
#include "vornic-loaders/launch_files.h"
#include "vornic-loaders/loader_outputs.h"
#include "tests/vornic-launch/loader_installer_fixture.h"
#include "tests/vornic-loaders/neoforge_documents.h"
#include "vornic-loaders/neoforge/installer_reader.h"

namespace vornic::launch {
namespace {

using namespace vornic::loaders;

namespace fakes = vornic::fakes;

namespace fs = std::filesystem;
using vornic::fakes::neoforge_library_json;

// Leaves what the real installer leaves (client and universal JARs, the standard version
// document), but only when the library it needs was put where it reads it.
constexpr std::string_view kInstallerSource = R"(
import java.io.*;
import java.nio.file.*;
import java.util.zip.*;

public class Installer {
  public static void main(String[] args) throws Exception {
    if (args.length != 2 || !args[0].equals("--install-client")) System.exit(2);
    Path root = Paths.get(args[1]);
    if (!Files.isRegularFile(root.resolve("libraries/com/example/needed/1.0/needed-1.0.jar"))) System.exit(3);
    if (!Files.isRegularFile(root.resolve("launcher_profiles.json"))) System.exit(4);
    String v = "21.1.248";
    Path lib = root.resolve("libraries/net/neoforged/neoforge/" + v);
    Files.createDirectories(lib);
    zip(lib.resolve("neoforge-" + v + "-client.jar"), new String[][] {{"a.txt", "client a"}, {"shared.txt", "from client"}});
    zip(lib.resolve("neoforge-" + v + "-universal.jar"), new String[][] {{"shared.txt", "from universal"}, {"u.txt", "universal u"}});
    Path versions = root.resolve("versions/neoforge-" + v);
    Files.createDirectories(versions);
    try (InputStream in = Installer.class.getResourceAsStream("/version.json")) {
      Files.copy(in, versions.resolve("neoforge-" + v + ".json"), StandardCopyOption.REPLACE_EXISTING);
    }
  }

  static void zip(Path path, String[][] entries) throws IOException {
    try (ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(path))) {
      for (String[] e : entries) {
        out.putNextEntry(new ZipEntry(e[0]));
        out.write(e[1].getBytes("UTF-8"));
        out.closeEntry();
      }
    }
  }
}
)";

// The first program of that name on this process's PATH.
std::optional<fs::path> tool(std::string_view name) {
  // An unset PATH is searched as an empty string, which finds nothing, so the tool is reported as
  // absent.
  const char* path = std::getenv("PATH");
  auto found = vornic::platform::find_all_in_path(name, path != nullptr ? path : "");
  if (found.empty()) return std::nullopt;
  // The first match wins, in PATH order.
  return found.front();
}

// Runs a program through the real launcher with a two-minute limit. A spawn error or an
// unsuccessful exit fails the test with the captured stdout and stderr. Because this is a void
// helper, a failed ASSERT only returns from here, so callers check HasFatalFailure.
void run_tool(const fs::path& program, std::vector<std::string> args, const fs::path& cwd) {
  vornic::platform::RealProcessLauncher launcher;
  vornic::platform::ProcessSpec invocation;
  invocation.program = program;
  invocation.args = std::move(args);
  invocation.cwd = cwd;
  auto run = vornic::platform::run_capture(launcher, std::move(invocation), std::chrono::minutes(2));
  ASSERT_TRUE(run) << run.error().message;
  ASSERT_TRUE(run->status.success()) << program << ": " << run->stdout_text << run->stderr_text;
}

// javac, then jar with the class, a manifest naming it, and our two documents.
fs::path build_installer(const fs::path& dir, const std::string& profile, const std::string& version) {
  // The documents go under docs so that "jar -C docs" stores them at the archive root. There the
  // compiled program opens "/version.json", and the loader layer finds install_profile.json.
  fakes::write_file(dir / "Installer.java", kInstallerSource);
  fakes::write_file(dir / "docs" / "install_profile.json", profile);
  fakes::write_file(dir / "docs" / "version.json", version);
  // The caller has already skipped when javac or jar is absent, so the dereferences are backed.
  // --main-class names Installer as the JAR's entry point.
  run_tool(*tool("javac"), {"-d", "classes", "Installer.java"}, dir);
  run_tool(*tool("jar"),
           {"--create", "--file", "installer.jar", "--main-class", "Installer", "-C", "classes", "Installer.class", "-C",
            "docs", "install_profile.json", "-C", "docs", "version.json"},
           dir);
  return dir / "installer.jar";
}

// Serves the built JAR along with its own digest and runs the step with the real java. It then
// checks pack.jar, pack.json and launcher_profiles.json, and finally runs a second, fresh step
// against the same root.
TEST(NeoForgeInstallerEndToEnd, BuiltInstallerIsReadRunAndSynced) {
  if (!tool("javac") || !tool("jar") || !tool("java")) GTEST_SKIP() << "no JDK on PATH";
  vornic::platform::RealProcessLauncher real_launcher;
  // Passing real_launcher makes the installer a real process, while download setup stays on the
  // fixture's fake launcher.
  fakes::InstallerStep s(vornic::loaders::Loader::NeoForge, &real_launcher);
  s.java = *tool("java");

  const std::string library = "needed library bytes";
  // The built installer exits with code 3 unless this library has been predownloaded to
  // libraries/com/example/needed/1.0/needed-1.0.jar. The profile's SHA-1 and size are computed
  // from these exact bytes.
  s.maven.route("/lib/com/example/needed/1.0/needed-1.0.jar", fakes::status_only(200, library));
  fakes::ProfileParts profile;
  profile.libraries = "[" +
                      neoforge_library_json("com.example:needed:1.0", "com/example/needed/1.0/needed-1.0.jar",
                                            s.maven.url("/lib/com/example/needed/1.0/needed-1.0.jar"),
                                            vornic::core::sha_hex(vornic::core::DigestKind::Sha1, library),
                                            std::to_string(library.size())) +
                      "]";
  fakes::ScopedTempDir build;
  const fs::path jar = build_installer(build.path(), fakes::install_profile_json(profile), fakes::version_json());
  // A failure inside build_installer only returned from the helper; this check ends the test
  // there.
  if (::testing::Test::HasFatalFailure()) return;

  // The loader layer reads the same JAR.
  auto documents = vornic::loaders::neoforge::read_neoforge_installer(jar);
  ASSERT_TRUE(documents) << documents.error().text();
  EXPECT_EQ(documents->first.libraries.at(0).name, "com.example:needed:1.0");
  EXPECT_EQ(documents->second.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");

  const std::string bytes = fakes::read_file(jar);
  s.serve_installer(bytes, bytes);
  auto installed = s.run();
  ASSERT_TRUE(installed) << installed.error().message;

  std::vector<std::string> entries;
  // pack.jar combines the client and universal JARs. The expected list keeps the client's
  // shared.txt over the universal's.
  for (const auto& e : fakes::read_zip(s.root / "pack.jar")) entries.push_back(e.name + "=" + e.content);
  EXPECT_EQ(entries, (std::vector<std::string>{"a.txt=client a", "shared.txt=from client", "u.txt=universal u"}));
  auto doc = read_json_file(s.root / "pack.json");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // Parsed as JSON, so the comparison ignores whitespace.
  EXPECT_EQ((*doc)["arguments"]["jvm"],
            nlohmann::ordered_json::parse(
                R"(["-Dminecraft.client.jar=${library_directory}/../${version_name}.jar", "-DignoreList=client-extra"])"));
  // No launcher_profiles.json existed, and the program exits with code 4 without one. So the step
  // writes this minimal file before the spawn.
  EXPECT_EQ(fakes::read_file(s.root / "launcher_profiles.json"), R"({"profiles":{},"settings":{},"version":3})");

  // The next cold launch finds the outputs: no download, no installer.
  const std::size_t requests = s.maven.requests().size();
  // A fresh fixture with its own fake launcher, on the same game root. The outputs left by the
  // first run let it succeed without spawning, and the first Maven's request count stays the same.
  fakes::InstallerStep again(vornic::loaders::Loader::NeoForge);
  again.ctx.game_root = s.ctx.game_root;
  ASSERT_TRUE(again.run());
  EXPECT_TRUE(again.fake_launcher.spawned().empty());
  EXPECT_EQ(s.maven.requests().size(), requests);
}

}  // namespace
}  // namespace vornic::launch
