/*
 * Drives ensure_loader_profile_install through the InstallerStep fixture, which points the step at
 * a loopback Maven, a temporary game root and a fake process launcher. Each test sets up some of
 * the following: served installer bytes, an optional ".sha1" digest, cached or sibling copies, and
 * outputs already on disk. It then runs the step and checks the returned error text, the Maven
 * request log, the spawned processes and the files left behind. Many tests make the fake installer
 * exit with status 1, so the run stops right after the spawn. That keeps download, verification
 * and argument checks apart from anything the installer would write. The last test checks
 * installer URL building directly.
 */
#include "vornic-launch/loader_profile_install.h"

#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "vornic-loaders/json_file.h"
#include "vornic-loaders/launch_files.h"
#include "vornic-loaders/loader_outputs.h"
#include "tests/vornic-launch/loader_installer_fixture.h"

namespace vornic::launch {
namespace {

using namespace vornic::loaders;

namespace fakes = vornic::fakes;

namespace fs = std::filesystem;
using fakes::installer_bytes;
using fakes::InstallerStep;
using vornic::fakes::FakeRun;
using vornic::loaders::Loader;

// An install profile whose library list is empty. It has the libraries field that NeoForge
// requires, and gives the step nothing to predownload.
const std::string kNoLibraries = R"({"libraries": []})";

// A fake run that exits with status 1. The step reports this as an installer failure, so tests
// that only care about what happens up to the spawn end there.
FakeRun failing_run() {
  FakeRun run;
  run.status = vornic::platform::ExitStatus::exited(1);
  return run;
}

// Loaders other than NeoForge and Forge return success without a single Maven request or spawned
// process.
TEST(EnsureLoaderProfileInstall, OtherLoadersNeedNothing) {
  for (Loader loader : {Loader::Fabric, Loader::Quilt, Loader::Vanilla, Loader::Optifine, Loader::VornicUpdater}) {
    InstallerStep s(loader);
    EXPECT_TRUE(s.run());
    EXPECT_TRUE(s.maven.requests().empty());
    EXPECT_TRUE(s.fake_launcher.spawned().empty());
  }
}

// Every case must fail before the installer is spawned. With a tampered body and the genuine
// digest, the hashes differ. With no ".sha1" route, fetching the digest fails, even when a genuine
// copy is already in the cache folder, so that copy does not stand in for the missing digest.
TEST(EnsureLoaderProfileInstall, RunsOnlyAnInstallerThatMatchesItsPublishedDigest) {
  struct Case {
    std::string_view name;
    bool tampered;
    bool digest_published;
    bool cached_copy;  // a genuine installer already in the cache folder
    std::string_view error;  // start of the text; "SHA1" stands for the digest's address
  };
  const Case cases[] = {
      {"tampered download", true, true, false, "SHA1 mismatch: expected "},
      {"no digest published", false, false, false, "获取 NeoForge installer SHA1 失败: SHA1"},
      {"no digest, installer already cached", false, false, true, "获取 NeoForge installer SHA1 失败: SHA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerStep s;
    const std::string genuine = installer_bytes(kNoLibraries);
    // The tampered JAR differs only in its version.json. It is still a valid archive, but its
    // SHA-1 differs from that of the genuine bytes.
    s.serve_installer(c.tampered ? installer_bytes(kNoLibraries, "tampered") : genuine,
                      c.digest_published ? std::optional<std::string>(genuine) : std::nullopt);
    if (c.cached_copy) fakes::write_file(s.cached_installer(), genuine);
    auto r = s.run();
    ASSERT_FALSE(r);
    std::string expected(c.error);
    // The digest fetch error names the address it tried, so the trailing "SHA1" placeholder is
    // replaced by the Maven URL of installer_path() followed by ".sha1".
    if (expected.ends_with("SHA1")) expected.replace(expected.size() - 4, 4, s.maven.url(s.installer_path()) + ".sha1");
    EXPECT_TRUE(r.error().message.starts_with(expected)) << r.error().message;
    EXPECT_TRUE(s.fake_launcher.spawned().empty()) << "the installer never runs";
    // Where no cached copy existed beforehand, a rejected download must not be left at the cache
    // path.
    if (!c.cached_copy) { EXPECT_FALSE(fs::exists(s.cached_installer())) << "nothing takes the installer's name"; }
  }
}

// The game root is group/run/packs/mine, so group/run/packs/other is a sibling instance with its
// own .neoforge cache. A matching sibling copy is reused with zero installer downloads, while a
// tampered one is passed over and the installer is downloaded once. In both cases the instance's
// own cache ends up holding the genuine bytes, and one spawn follows.
TEST(EnsureLoaderProfileInstall, TakesASiblingInstancesInstallerOnlyWhenItMatches) {
  struct Case {
    std::string_view name;
    bool sibling_tampered;
    std::size_t downloads;
  };
  const Case cases[] = {{"matching copy", false, 0}, {"tampered copy", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerStep s;
    fakes::ScopedTempDir group;
    s.ctx.game_root = group / "run" / "packs" / "mine";
    const std::string genuine = installer_bytes(kNoLibraries);
    s.serve_installer(genuine, genuine);
    fakes::write_file(group / "run/packs/other/.neoforge/neoforge-21.1.248-installer.jar",
                      c.sibling_tampered ? installer_bytes(kNoLibraries, "tampered") : genuine);
    // The failing run stops the step after its single spawn, so only the choice of source and the
    // copy are measured.
    s.fake_launcher.set_default_run(failing_run());
    s.run();
    EXPECT_EQ(s.maven.request_count(s.installer_path()), c.downloads);
    EXPECT_EQ(fakes::read_file(s.ctx.game_root / ".neoforge/neoforge-21.1.248-installer.jar"), genuine);
    EXPECT_EQ(s.fake_launcher.spawned().size(), 1u);
  }
}

// The cached bytes do not match the published digest. The step therefore downloads again and
// overwrites the cache before spawning "java -jar <cache> --install-client <root>". The fake exit
// status 1 then produces the exact failure text, which names the Java path.
TEST(EnsureLoaderProfileInstall, ReplacesATamperedCachedInstallerBeforeRunningIt) {
  InstallerStep s;
  const std::string genuine = installer_bytes(kNoLibraries);
  s.serve_installer(genuine, genuine);
  fakes::write_file(s.cached_installer(), installer_bytes(kNoLibraries, "tampered"));
  s.fake_launcher.set_default_run(failing_run());
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "NeoForge installer --install-client 执行失败，Java: /opt/java/bin/java");
  EXPECT_EQ(fakes::read_file(s.cached_installer()), genuine);
  ASSERT_EQ(s.fake_launcher.spawned().size(), 1u);
  EXPECT_EQ(s.fake_launcher.spawned()[0].program, s.java);
  EXPECT_EQ(s.fake_launcher.spawned()[0].args,
            (std::vector<std::string>{"-jar", s.cached_installer().string(), "--install-client", s.root.path().string()}));
}

// CURSEFORGE_API_KEY is set in this process, yet it must be absent from the environment handed to
// the installer, while PATH is still present. So the installer gets an explicit, filtered
// environment rather than none.
TEST(EnsureLoaderProfileInstall, TheInstallerGetsNoServiceKeys) {
  ::setenv("CURSEFORGE_API_KEY", "secret-key", 1);
  InstallerStep s;
  const std::string genuine = installer_bytes(kNoLibraries);
  s.serve_installer(genuine, genuine);
  s.fake_launcher.set_default_run(failing_run());
  s.run();
  ::unsetenv("CURSEFORGE_API_KEY");
  ASSERT_EQ(s.fake_launcher.spawned().size(), 1u);
  const auto env = s.fake_launcher.spawned()[0].env;
  ASSERT_TRUE(env);
  EXPECT_FALSE(env->contains("CURSEFORGE_API_KEY"));
  EXPECT_TRUE(env->contains("PATH"));
}

// The responder fulfils the promise when the installer is spawned, and the fake then runs until it
// is killed. A stop request from this thread must kill it exactly once and produce the
// cancellation error.
TEST(EnsureLoaderProfileInstall, CancelKillsTheInstaller) {
  InstallerStep s;
  const std::string genuine = installer_bytes(kNoLibraries);
  s.serve_installer(genuine, genuine);
  std::promise<void> started;
  s.fake_launcher.set_responder([&](const vornic::platform::ProcessSpec&) {
    started.set_value();
    FakeRun run;
    run.runs_until_killed = true;
    return run;
  });
  std::stop_source stop;
  // s.run blocks while the fake installer runs, so it runs on another thread while this one issues
  // the stop.
  auto result = std::async(std::launch::async, [&] { return s.run(stop.get_token()); });
  // Waiting for the spawn makes the stop land while the installer is running, not during the
  // download.
  started.get_future().wait();
  stop.request_stop();
  auto r = result.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "启动已取消");
  EXPECT_EQ(s.fake_launcher.kill_count(), 1u);
}

// A 1 ms installer_timeout makes the hung fake expire at once. It is killed exactly once, and the
// error carries the execution-failure prefix.
TEST(EnsureLoaderProfileInstall, AHungInstallerIsKilledAfterTheTimeOut) {
  InstallerStep s;
  s.env.installer_timeout = std::chrono::milliseconds(1);
  const std::string genuine = installer_bytes(kNoLibraries);
  s.serve_installer(genuine, genuine);
  FakeRun hung;
  hung.runs_until_killed = true;
  s.fake_launcher.set_default_run(hung);
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("执行 NeoForge installer 失败: ")) << r.error().message;
  EXPECT_EQ(s.fake_launcher.kill_count(), 1u);
}

// The profile {"invocation": 1} has no libraries field. NeoForge rejects it before running
// anything. Forge accepts the same JAR, passes --installClient as the third argument, and succeeds
// once the Forge version document exists.
TEST(EnsureLoaderProfileInstall, NeoForgeNeedsTheLibraryListForgeDoesNot) {
  InstallerStep neoforge;
  const std::string without = installer_bytes(R"({"invocation": 1})");
  neoforge.serve_installer(without, without);
  auto r = neoforge.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "install_profile.json 缺少 libraries 字段");

  InstallerStep forge(Loader::Forge);
  forge.serve_installer(without, without);
  // The fake installer leaves the Forge version document, as the real one does.
  forge.fake_launcher.set_responder([&](const vornic::platform::ProcessSpec&) {
    fakes::write_file(loader_paths::forge_version_json_path(forge.root.path(), "1.20.1", "47.2.0"), R"({"id": "x"})");
    return FakeRun{};
  });
  // A launcher_profiles.json that already exists must come through the run unchanged.
  fakes::write_file(forge.root / "launcher_profiles.json", "mine");
  auto synced = forge.run();
  ASSERT_TRUE(synced) << synced.error().message;
  ASSERT_EQ(forge.fake_launcher.spawned().size(), 1u);
  EXPECT_EQ(forge.fake_launcher.spawned()[0].args[2], "--installClient");
  EXPECT_EQ(fakes::read_file(forge.root / "launcher_profiles.json"), "mine") << "an existing file is left alone";
  // The synced version document at pack.json records "forge" as launcherLoader.
  auto doc = read_json_file(forge.root / "pack.json");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["launcherLoader"], "forge");
  // Forge yields no loader JAR here, so pack.jar is an empty archive.
  EXPECT_TRUE(fakes::read_zip(forge.root / "pack.jar").empty()) << "no Forge JAR: an empty placeholder";
}

// When the NeoForge version JAR, client JAR and version JSON are already under the root, the step
// only syncs them. pack.jar receives the version JAR's bytes ("main"), with no request and no
// spawn.
TEST(EnsureLoaderProfileInstall, ExistingOutputsAreOnlySynced) {
  InstallerStep s;
  fakes::write_file(loader_paths::neoforge_version_jar_path(s.root.path(), "21.1.248"), "main");
  fakes::write_file(loader_paths::neoforge_client_jar_path(s.root.path(), "21.1.248"), "client");
  fakes::write_file(loader_paths::neoforge_version_json_path(s.root.path(), "21.1.248"), R"({"id": "n"})");
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.maven.requests().empty());
  EXPECT_TRUE(s.fake_launcher.spawned().empty());
  EXPECT_EQ(fakes::read_file(s.root / "pack.jar"), "main");
}

// A launch-ready document at pack.json whose libraries all exist under root/libraries skips the
// installer. The same document with g:a:1 absent runs it. A pack's generated metadata runs it even
// though its library list is empty.
TEST(EnsureLoaderProfileInstall, DirectlyLaunchableDocumentSkipsTheInstaller) {
  constexpr std::string_view kInstalled = R"({"mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
        "arguments": {"game": ["--fml.neoForgeVersion", "21.1.248"]},
        "libraries": [{"name": "g:a:1"}]})";
  // What a pack install writes: the loader named, nothing of it installed yet.
  constexpr std::string_view kPackMetadata = R"({"arguments": {"game": ["--fml.neoForgeVersion", "21.1.248",
        "--fml.mcVersion", "1.21.1"]}, "id": "neoforge-21.1.248", "launcherGenerated": true,
        "launcherLoader": "neoforge", "launcherLoaderVersion": "21.1.248", "launcherMinecraftVersion": "1.21.1",
        "libraries": [], "mainClass": "net.minecraft.client.main.Main"})";
  struct Case {
    std::string_view name;
    std::string_view document;
    bool library_present;
    bool installs;
  };
  const Case cases[] = {{"all libraries present", kInstalled, true, false},
                        {"a library missing", kInstalled, false, true},
                        {"a pack's launch metadata", kPackMetadata, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerStep s;
    fakes::write_file(s.root / "pack.json", c.document);
    fakes::write_file(s.root / "pack.jar", "jar");
    // By Maven layout, g:a:1 maps to libraries/g/a/1/a-1.jar.
    if (c.library_present) fakes::write_file(s.root / "libraries/g/a/1/a-1.jar", "lib");
    const std::string genuine = installer_bytes(kNoLibraries);
    s.serve_installer(genuine, genuine);
    // The result is ignored; only the spawn count matters.
    s.run();
    EXPECT_EQ(s.fake_launcher.spawned().size(), c.installs ? 1u : 0u);
  }
}

// Libraries named in the install profile are placed under root/libraries before the installer
// runs. A copy in an external library root with the matching SHA-1 is used with zero downloads. A
// damaged copy is passed over and fetched once, and the external file is left as it was. An entry
// with path "../../evil.jar" must create nothing outside the root.
TEST(EnsureLoaderProfileInstall, PredownloadsLibrariesWhereTheInstallerReadsThem) {
  const std::string library = "library bytes";
  // The profile's "size" of 13 is the length of "library bytes" (7 + 1 + 5).
  const std::string sha1 = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, library);
  struct Case {
    std::string_view name;
    std::optional<std::string> other_launcher_copy;
    std::size_t downloads;
  };
  const Case cases[] = {
      {"nowhere else", std::nullopt, 1},
      {"another launcher has it", library, 0},
      {"another launcher has a damaged copy", std::string("damaged bytes"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerStep s;
    fakes::ScopedTempDir other_launcher;
    s.env.download.external_library_roots = {other_launcher.path()};
    if (c.other_launcher_copy) fakes::write_file(other_launcher / "com/example/lib/1/lib-1.jar", *c.other_launcher_copy);
    s.maven.route("/lib/com/example/lib/1/lib-1.jar", fakes::status_only(200, library));
    const std::string profile = R"({"libraries": [{"name": "com.example:lib:1", "downloads": {"artifact": {"url": ")" +
                                s.maven.url("/lib/com/example/lib/1/lib-1.jar") +
                                R"(", "path": "com/example/lib/1/lib-1.jar", "sha1": ")" + sha1 +
                                R"(", "size": 13}}}, {"name": "evil:x:1", "downloads": {"artifact": {"url": ")" +
                                s.maven.url("/lib/com/example/lib/1/lib-1.jar") + R"(", "path": "../../evil.jar"}}}]})";
    const std::string jar = installer_bytes(profile);
    s.serve_installer(jar, jar);
    s.fake_launcher.set_default_run(failing_run());
    s.run();
    EXPECT_EQ(fakes::read_file(s.root / "libraries/com/example/lib/1/lib-1.jar"), library);
    EXPECT_EQ(s.maven.request_count("/lib/com/example/lib/1/lib-1.jar"), c.downloads);
    // Resolved against root/libraries, "../../evil.jar" would land in the root's parent directory.
    EXPECT_FALSE(fs::exists(s.root.path().parent_path() / "evil.jar"));
    if (c.other_launcher_copy) {
      EXPECT_EQ(fakes::read_file(other_launcher / "com/example/lib/1/lib-1.jar"), *c.other_launcher_copy);
    }
  }
}

// A loader_version containing "../" is rejected with the version-name error before any request is
// made.
TEST(EnsureLoaderProfileInstall, RefusesUnsafeLaunchNames) {
  InstallerStep s;
  s.ctx.loader_version = "../../x";
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "版本名称不安全: ../../x");
  EXPECT_TRUE(s.maven.requests().empty());
}

// Whether neoforge_step_installer_url uses the legacy /net/neoforged/forge/ path depends on the
// Minecraft version string. 1.20 and 1.20.1 are legacy; 1.20.2, 1.21 and 1.9.4 are not. The result
// for 1.9.4 shows the rule is not a numeric "at most 1.20.1".
TEST(InstallerUrls, NeoForgeLegacyIsDecidedAsText) {
  vornic::core::ServiceEndpoints e;
  e.neoforge_maven = "http://m.invalid/releases";
  e.forge_maven = "http://f.invalid";
  struct Case {
    std::string_view mc;
    bool legacy;
  };
  const Case cases[] = {{"1.20.1", true}, {"1.20", true}, {"1.20.2", false}, {"1.21", false}, {"1.9.4", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mc);
    EXPECT_EQ(neoforge_step_installer_url(e, c.mc, "47.1.3").find("/net/neoforged/forge/") != std::string::npos, c.legacy);
  }
  // Forge URLs are forge_maven +
  // /net/minecraftforge/forge/<mc>-<ver>/forge-<mc>-<ver>-installer.jar.
  EXPECT_EQ(forge_installer_url(e, "1.20.1", "47.2.0"),
            "http://f.invalid/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");
}

}  // namespace
}  // namespace vornic::launch
