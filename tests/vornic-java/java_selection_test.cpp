/*
 * Tests ensure_java_runtime and collect_java_candidates, which choose a runtime for a required
 * major version. The order under test is: the in-memory JavaPathCache, then the mirror file from
 * java_path_cache_file, then probing candidates, then the install callback. Candidates are the own
 * runtimes under the data folder, the configured path and the machine's install roots. A success
 * is written back to both caches. SelectionRig builds each JavaSelection over a temporary tree and
 * a fake launcher whose answers come from a per-program map, so tests can read which programs were
 * probed, in what order, and what was logged.
 */
#include "vornic-java/java_selection.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "tests/fakes/fake_java.h"
#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/fake_runtime_archive.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"
#include "vornic-java/java_platform.h"

namespace vornic::java {
namespace {
namespace fs = std::filesystem;
using vornic::fakes::FakeProcessLauncher;
using vornic::fakes::FakeRun;
using vornic::fakes::ScopedTempDir;

// A machine in a temporary tree whose runtimes answer "-version" through a fake launcher, so
// tests see which candidates were probed and in what order.
struct SelectionRig {
  ScopedTempDir dir;
  FakeProcessLauncher launcher;
  JavaPathCache cache;
  std::map<fs::path, std::vector<std::string>> outputs;  // stderr lines per executable
  std::optional<std::string> configured;
  std::vector<std::string> log;
  int installs = 0;
  // Defaults to an error, so a test that reaches the installer without setting this gets a failure
  // rather than a path.
  JreResult<fs::path> install_result = tl::unexpected(jre_download("not expected"));

  SelectionRig() {
    // A program missing from outputs gets a run with no stderr lines, so it answers with no
    // version at all.
    launcher.set_responder([this](const vornic::platform::ProcessSpec& invocation) {
      FakeRun run;
      auto it = outputs.find(invocation.program);
      if (it != outputs.end()) run.stderr_lines = it->second;
      return run;
    });
  }

  fs::path cache_dir() const { return dir.path() / "cache"; }
  fs::path data_dir() const { return dir.path() / "data"; }

  // Creates bin/java under `home` (relative to the tree) answering with `version_lines`.
  fs::path java_at(const std::string& home, std::vector<std::string> version_lines) {
    // The script is written from an empty FakeJava. The version text comes from the launcher's
    // map, so only the file's existence and its path matter.
    fs::path path = vornic::fakes::write_fake_java(dir.path() / home, {});
    outputs[path] = std::move(version_lines);
    return path;
  }

  JavaSelection selection() {
    JavaSearchPlaces machine;
    // Only the tree's jvm folder is an install root, which keeps the host's own runtimes out of
    // these tests.
    machine.install_roots = {dir.path() / "jvm"};
    return JavaSelection{
        launcher,
        cache,
        cache_dir(),
        data_dir(),
        configured,
        machine,
        [this](const fs::path& runtimes, std::uint8_t major, std::stop_token) {
          // The stub counts its calls and checks that it gets an existing runtimes folder and
          // major 17, so every test here asks for 17.
          ++installs;
          EXPECT_TRUE(fs::is_directory(runtimes));
          EXPECT_EQ(major, 17);
          return install_result;
        },
        [this](std::string_view line) { log.emplace_back(line); },
    };
  }

  // The order of spawned programs is the probe order, which tests compare against expected lists.
  std::vector<fs::path> probed() const {
    std::vector<fs::path> programs;
    for (const auto& invocation : launcher.spawned()) programs.push_back(invocation.program);
    return programs;
  }

  void write_mirror(std::string_view text) {
    // The mirror for major 17 is one file holding a path as text.
    fs::path file = java_path_cache_file(cache_dir(), 17);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  std::optional<std::string> mirror() const {
    // A missing file reads as nullopt, which tests use to assert that no mirror was written.
    auto text = vornic::platform::read_file(java_path_cache_file(cache_dir(), 17));
    if (!text) return std::nullopt;
    return *text;
  }
};

std::vector<std::string> openjdk(const std::string& version) {
  return vornic::fakes::openjdk_printing(version).stderr_lines;
}

TEST(JavaSelection, AnswersFromTheCachesBeforeSearching) {
  struct Case {
    std::string_view name;
    bool memory_entry;                         // the memory cache names the live runtime
    std::optional<std::string> mirror_suffix;  // mirror = live path + suffix
    bool expect_probe;                         // the full search ran
    std::optional<std::string> mirror_after;   // nullopt: the file is gone
  };
  // A memory hit must neither probe nor create a mirror file. A disk hit must accept the path
  // despite trailing line ends or blanks.
  const Case cases[] = {
      {"memory hit", true, std::nullopt, false, std::nullopt},
      {"disk hit with a line end", false, "\n", false, ""},
      {"disk hit with blanks", false, "  \t\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionRig rig;
    fs::path live = rig.java_at("jvm/jdk-17", openjdk("17.0.9"));
    if (c.memory_entry) rig.cache.insert(17, live);
    if (c.mirror_suffix) rig.write_mirror(live.string() + *c.mirror_suffix);
    auto chosen = ensure_java_runtime(rig.selection(), 17);
    ASSERT_TRUE(chosen) << chosen.error().message;
    EXPECT_EQ(*chosen, live);
    EXPECT_EQ(!rig.probed().empty(), c.expect_probe);
    // A disk hit is also copied into the memory cache.
    EXPECT_EQ(rig.cache.find(17), live);
    if (c.mirror_after) {
      EXPECT_EQ(rig.mirror(), live.string() + *c.mirror_after);  // rewritten trimmed
    } else {
      EXPECT_EQ(rig.mirror(), std::nullopt);
    }
  }
}

TEST(JavaSelection, StaleOrUnreadableCachesFallBackToTheSearch) {
  struct Case {
    std::string_view name;
    std::string mirror;
  };
  const Case cases[] = {
      {"mirror names a removed runtime", "/gone/jdk-17/bin/java"},
      {"empty mirror", ""},
      {"invalid UTF-8 mirror", "/opt/\xff\xfe/bin/java"},  // treated as absent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionRig rig;
    // Both caches are stale in every case: the memory entry names a deleted file and the mirror is
    // stale, empty or not valid text, so only the search can answer.
    rig.cache.insert(17, "/gone/jdk-17/bin/java");  // memory entry whose file was deleted
    rig.write_mirror(c.mirror);
    fs::path live = rig.java_at("jvm/jdk-17", openjdk("17.0.9"));
    auto chosen = ensure_java_runtime(rig.selection(), 17);
    ASSERT_TRUE(chosen) << chosen.error().message;
    EXPECT_EQ(*chosen, live);
    // Exactly one probe, of the live runtime, shows the stale paths were turned down without being
    // run.
    EXPECT_EQ(rig.probed(), std::vector<fs::path>{live});
    // The new choice replaces whatever the mirror held.
    EXPECT_EQ(rig.mirror(), live.string());
    EXPECT_EQ(rig.cache.find(17), live);
  }
}

TEST(JavaSelection, ProbesInOrderAndKeepsTheFirstFit) {
  SelectionRig rig;
  fs::path own8 = rig.java_at("data/runtimes/temurin_8/jdk8u402-b06-jre", openjdk("1.8.0_402"));
  fs::path configured = rig.java_at("custom/jdk-21", {"Picked up JAVA_TOOL_OPTIONS: -Xmx2g",
                                                      "openjdk version \"21.0.2\" 2024-01-16"});
  fs::path machine17 = rig.java_at("jvm/jdk-17", openjdk("17.0.9"));
  fs::path broken = rig.java_at("jvm/broken", {"Error: could not find libjava.so"});
  // The configured string has blanks around it, which must be trimmed before it names a runtime.
  rig.configured = "  " + configured.string() + " \n";

  auto chosen = ensure_java_runtime(rig.selection(), 17);
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_EQ(*chosen, configured);  // Java 21 serves a game that needs 17
  // Probing stops at the first runtime whose major is at least the one needed. own8 is too old and
  // the configured 21 fits, so neither jvm runtime is run.
  EXPECT_EQ(rig.probed(), (std::vector<fs::path>{own8, configured}));
  EXPECT_EQ(rig.log, (std::vector<std::string>{
                         "[LAUNCH] 跳过不兼容 Java 8 (需要 17): " + own8.string(),
                         "[LAUNCH] 使用兼容 Java 21: " + configured.string(),
                     }));
  EXPECT_EQ(rig.mirror(), configured.string());
  // The listing also holds candidates that were never probed: own runtimes first, then the
  // configured path, then the machine roots, where broken comes before jdk-17.
  EXPECT_EQ(collect_java_candidates(rig.selection()),
            (std::vector<fs::path>{own8, configured, broken, machine17}));
  EXPECT_EQ(rig.installs, 0);
}

// The configured /usr/bin/java and the machine's JDK are one runtime: probed once, by the JDK's
// own path, in the configured Java's place.
TEST(JavaSelection, ARuntimeReachedThroughLinksIsOneCandidate) {
  SelectionRig rig;
  fs::path own8 = rig.java_at("data/runtimes/temurin_8/jdk8u402-b06-jre", openjdk("1.8.0_402"));
  fs::path zulu = rig.java_at("jvm/a-zulu-21", openjdk("21.0.2"));
  fs::path jdk = rig.java_at("jvm/java-17-openjdk-amd64", openjdk("17.0.9"));
  fs::path usr_bin = rig.dir.path() / "usr" / "bin" / "java";
  fs::create_directories(usr_bin.parent_path());
  // usr/bin/java is a symlink to the JDK, so the configured path leads to the JDK's own path.
  ASSERT_TRUE(vornic::platform::create_symlink(jdk, usr_bin));
  rig.configured = usr_bin.string();
  JavaSelection selection = rig.selection();
  // PATH holds usr/bin, a further route to the same runtime.
  selection.machine.path_value = usr_bin.parent_path().string();

  // The JDK is listed once, by its resolved path, in the configured slot before the other jvm
  // runtime.
  EXPECT_EQ(collect_java_candidates(selection), (std::vector<fs::path>{own8, jdk, zulu}));
  auto chosen = ensure_java_runtime(selection, 17);
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_EQ(*chosen, jdk);
  // own8 is too old and the JDK fits at its resolved path, so zulu is never probed.
  EXPECT_EQ(rig.probed(), (std::vector<fs::path>{own8, jdk}));
}

TEST(JavaSelection, DownloadsTemurinWhenNothingFits) {
  // The installer stub returns this path without creating it. The launcher map makes it answer, so
  // the check of the new runtime runs through the fake.
  const fs::path installed("/runtimes/temurin_17/jdk-17.0.10+7-jre/bin/java");
  struct Case {
    std::string_view name;
    JreResult<fs::path> install;
    bool data_dir_is_a_file;
    std::string error_prefix;  // empty: success
    JavaSelectionErrorKind kind = JavaSelectionErrorKind::Install;
    // What the path returned by the install answers when probed, which decides whether the install
    // counts as working.
    std::vector<std::string> installed_answer = openjdk("17.0.10");  // what the new runtime prints
  };
  // Each failure carries a message prefix and a kind. In the folder case data_dir is a plain file,
  // so the runtimes folder under it cannot be made.
  const Case cases[] = {
      {"download succeeds", installed, false, ""},
      {"download fails", tl::unexpected(jre_download("HTTP request failed: HTTP 404")), false,
       "自动准备 Java 17 失败: Download failed: HTTP request failed: HTTP 404"},
      {"runtimes folder cannot be made", fs::path("/unused"), true, "创建 Java 运行时目录失败: ",
       JavaSelectionErrorKind::RuntimesFolder},
      {"installed runtime prints no version", installed, false,
       "自动准备 Java 17 失败: Installed runtime does not work: " + installed.string() +
           ": it printed no version: Error: could not find libjava.so",
       JavaSelectionErrorKind::Install, {"Error: could not find libjava.so"}},
      {"installed runtime is an older Java", installed, false,
       "自动准备 Java 17 失败: Installed runtime does not work: " + installed.string() +
           ": it is Java 11, 17 is needed",
       JavaSelectionErrorKind::Install, openjdk("11.0.22")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionRig rig;
    // Only a Java 8 is on the machine, so the search for 17 fails and reaches the installer.
    rig.java_at("jvm/jdk-8", openjdk("1.8.0_402"));
    rig.outputs[installed] = c.installed_answer;
    rig.install_result = c.install;
    if (c.data_dir_is_a_file) std::ofstream(rig.data_dir()) << "not a folder";
    auto chosen = ensure_java_runtime(rig.selection(), 17);
    // The download notice is logged in every case, including the failures.
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "[LAUNCH] 未找到兼容 Java，准备下载 Temurin 17 运行时"),
              rig.log.end());
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(chosen) << chosen.error().message;
      EXPECT_EQ(*chosen, *c.install);
      EXPECT_EQ(rig.cache.find(17), *c.install);
      EXPECT_EQ(rig.mirror(), c.install->string());
      // The installed path is probed last, after the Java 8 that failed.
      EXPECT_EQ(rig.probed().back(), *c.install) << "the new runtime was run before it was remembered";
    } else {
      ASSERT_FALSE(chosen);
      EXPECT_TRUE(chosen.error().message.starts_with(c.error_prefix)) << chosen.error().message;
      EXPECT_EQ(chosen.error().kind, c.kind);
      // Nothing is cached when the install fails or its check fails.
      EXPECT_EQ(rig.cache.find(17), std::nullopt);
      EXPECT_EQ(rig.mirror(), std::nullopt);
    }
  }
}

TEST(JavaSelection, AStoppedLaunchProbesNothingAndDownloadsNothing) {
  SelectionRig rig;
  rig.java_at("jvm/jdk-17", openjdk("17.0.9"));
  std::stop_source stop;
  // The stop is requested before the call, so no candidate may be probed, no install run, and the
  // stop shows up in the install-failure message.
  stop.request_stop();
  auto chosen = ensure_java_runtime(rig.selection(), 17, stop.get_token());
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().message, "自动准备 Java 17 失败: Installation cancelled");
  EXPECT_TRUE(rig.probed().empty());
  EXPECT_EQ(rig.installs, 0);
}

TEST(JavaSelection, AMirrorThatCannotBeWrittenIsOnlyLogged) {
  SelectionRig rig;
  fs::path live = rig.java_at("jvm/jdk-17", openjdk("17.0.9"));
  // A plain file where the cache folder goes makes writing the mirror fail. The choice still
  // succeeds, and the failure only reaches the last log line.
  std::ofstream(rig.cache_dir()) << "a file where the cache folder should be";
  auto chosen = ensure_java_runtime(rig.selection(), 17);
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_EQ(*chosen, live);
  ASSERT_FALSE(rig.log.empty());
  EXPECT_TRUE(rig.log.back().starts_with("[LAUNCH] 写入 Java 缓存目录失败: ")) << rig.log.back();
  EXPECT_EQ(rig.cache.find(17), live);  // the memory cache still serves this process
}

TEST(JavaSelection, ObtainsACheckedTemurinFromTheServiceAndReusesIt) {
  SelectionRig rig;
  std::string archive = vornic::fakes::fake_runtime_tar_gz(
      "jdk-17.0.10+7-jre", vornic::fakes::openjdk_printing("17.0.10"));
  vornic::fakes::FakeHttpServer server;
  vornic::fakes::FakeResponse assets;
  // The asset list names the host's own architecture from current_java_platform, so a binary
  // matches on any supported machine. It also carries the archive's real SHA-256, so the checksum
  // check passes.
  assets.body = R"([{"binaries":[{"os":"linux","architecture":")" +
                current_java_platform().value().arch +
                R"(","image_type":"jre","package":{"link":")" + server.url("/jre.tar.gz") +
                R"(","name":"jre.tar.gz","checksum":")" +
                vornic::core::sha_hex(vornic::core::DigestKind::Sha256, archive) + R"("}}]}])";
  server.route("/v3/assets/feature_releases/17/ga", assets);
  vornic::fakes::FakeResponse file;
  file.body = archive;
  server.route("/jre.tar.gz", file);
  vornic::core::ServiceEndpoints endpoints;
  endpoints.adoptium_api = server.base_url();
  vornic::core::HttpClient client(vornic::core::shared_http_client_settings());

  JavaSelection selection = rig.selection();
  // The real installer replaces the stub and downloads through the HTTP client from the fake
  // server.
  selection.install = temurin_installer(client, endpoints);
  fs::path expected = rig.data_dir() / "runtimes/temurin_17/jdk-17.0.10+7-jre/bin/java";
  // The unpacked script is not run; the fake launcher answers for the expected path instead.
  rig.outputs[expected] = openjdk("17.0.10");
  auto first = ensure_java_runtime(selection, 17);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, expected);
  EXPECT_EQ(rig.mirror(), expected.string());
  // The second call finds the path in the memory cache, so no probe or download is needed.
  auto again = ensure_java_runtime(selection, 17);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, expected);
  EXPECT_EQ(server.request_count("/jre.tar.gz"), 1u);  // the second launch used the cache
}

}  // namespace
}  // namespace vornic::java
