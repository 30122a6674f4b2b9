// A vanilla version from end to end: looked up in the manifest, converted for a Linux machine,
// installed from loopback services, and checked again on a second run.

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/test_http_client.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"
#include "vornic-launch/installer/installer.h"
#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_lookup.h"

namespace vornic::launch {
namespace {

using fakes::FakeHttpServer;
using fakes::sha1_hex;

// Serves `body` at `path` and gives the artifact record that names it.
std::string serve(FakeHttpServer& server, const std::string& path, const std::string& body) {
  // The record's sha1 and size are computed from the served bytes, so the installer's checks pass
  // only when it fetches exactly this route.
  server.route("/" + path, fakes::status_only(200, body));
  return R"({"path": ")" + path + R"(", "sha1": ")" + sha1_hex(body) + R"(", "size": )" +
         std::to_string(body.size()) + R"(, "url": ")" + server.url("/" + path) + R"("})";
}

// Builds a real ZIP holding one native entry plus a manifest and returns its bytes so they can be
// served; the temporary folder goes away once they are read.
std::string natives_jar(const std::string& entry) {
  fakes::ScopedTempDir dir;
  fakes::write_zip(dir / "n.jar", {{entry, "native " + entry}, {"META-INF/MANIFEST.MF", "m"}});
  return fakes::read_file(dir / "n.jar");
}

TEST(VanillaInstall, LooksUpConvertsForLinuxInstallsAndVerifies) {
  FakeHttpServer server;
  fakes::ScopedTempDir root;
  // The index lists two objects whose hashes are the SHA-1s of their bodies, so each is served
  // under objects/<first two hex digits>/<full hash>.
  const std::string index = R"({"objects": {"icons/a.png": {"hash": ")" + sha1_hex("png") +
                            R"(", "size": 3}, "lang/b.json": {"hash": ")" + sha1_hex("json") +
                            R"(", "size": 4}}})";
  server.route("/objects/" + sha1_hex("png").substr(0, 2) + "/" + sha1_hex("png"),
               fakes::status_only(200, "png"));
  server.route("/objects/" + sha1_hex("json").substr(0, 2) + "/" + sha1_hex("json"),
               fakes::status_only(200, "json"));
  // The version document below gives this index's own SHA-1 and size, so a changed index body
  // would be refused.
  server.route("/indexes/9.json", fakes::status_only(200, index));

  // Four libraries: a plain one, two rule-gated lwjgl natives for linux and windows, and an older
  // classifier one whose natives map gives natives-linux-${arch}. On this x86_64 host that becomes
  // natives-linux-64, as the expected file list shows.
  const std::string doc =
      R"({"id": "1.99", "mainClass": "a.Main", "type": "release", "releaseTime": "r", "time": "t",
    "assets": "9", "assetIndex": {"id": "9", "sha1": ")" +
      sha1_hex(index) + R"(", "size": )" + std::to_string(index.size()) + R"(, "url": ")" +
      server.url("/indexes/9.json") + R"("},
    "javaVersion": {"component": "java-runtime-delta", "majorVersion": 21},
    "downloads": {"client": )" +
      serve(server, "client.jar", "client bytes") + R"(},
    "libraries": [
      {"name": "org.example:plain:1", "downloads": {"artifact": )" +
      serve(server, "org/plain-1.jar", "plain") + R"(}},
      {"name": "org.lwjgl:lwjgl:3:natives-linux", "rules": [{"action": "allow", "os": {"name": "linux"}}],
       "downloads": {"artifact": )" +
      serve(server, "org/lwjgl-3-natives-linux.jar", natives_jar("linux/x64/liblwjgl.so")) + R"(}},
      {"name": "org.lwjgl:lwjgl:3:natives-windows", "rules": [{"action": "allow", "os": {"name": "windows"}}],
       "downloads": {"artifact": )" +
      serve(server, "org/lwjgl-3-natives-windows.jar", natives_jar("lwjgl.dll")) + R"(}},
      {"name": "org.old:platform:2", "natives": {"linux": "natives-linux-${arch}", "windows": "natives-windows-${arch}"},
       "downloads": {"classifiers": {
         "natives-linux-64": )" +
      serve(server, "org/platform-2-natives-linux-64.jar", natives_jar("libold.so")) + R"(,
         "natives-windows-64": )" +
      serve(server, "org/platform-2-natives-windows-64.jar", natives_jar("old.dll")) + R"(}}}
    ],
    "arguments": {"game": ["--version", "${version_name}"], "jvm": ["-cp", "${classpath}"]}})";
  server.route("/v1/1.99.json", fakes::status_only(200, doc));
  // The manifest's only entry points at the document and carries the document's SHA-1.
  server.route("/mc/game/version_manifest_v2.json",
               fakes::status_only(200, R"({"latest": {"release": "1.99", "snapshot": "1.99"}, "versions": [
                 {"id": "1.99", "type": "release", "url": ")" +
                                           server.url("/v1/1.99.json") +
                                           R"(", "time": "t", "releaseTime": "r", "sha1": ")" + sha1_hex(doc) +
                                           R"(", "complianceLevel": 1}]})"));

  loaders::vanilla::VanillaEnvironment env;
  env.client = &fakes::test_http_client();
  // An x86_64 Linux host makes the linux rules and classifiers apply and drops the windows ones.
  env.host = platform::host_platform_for_machine("x86_64");
  env.version_manifest = server.url("/mc/game/version_manifest_v2.json");
  env.asset_objects = server.url("/objects");
  loaders::VersionDescriptor descriptor;
  descriptor.name = "my-instance";
  descriptor.game_version = "1.99";
  descriptor.game_root = root.path();

  // Metadata is fetched first and then converted, both with the same descriptor and environment.
  auto meta = loaders::vanilla::fetch_vanilla_metadata(descriptor, env, {});
  ASSERT_TRUE(meta) << meta.error().text();
  auto version = loaders::vanilla::build_vanilla_version(descriptor, *meta, env, {});
  ASSERT_TRUE(version) << version.error().text();
  // javaVersion.majorVersion 21 from the document survives the conversion.
  EXPECT_EQ(version->java_version.major_version, 21);

  InstallOptions options;
  options.client = &fakes::test_http_client();
  InstallReport first;
  // first receives the counts of this install into an empty root.
  auto installed = install_version_files(descriptor, *version, options, {}, &first);
  ASSERT_TRUE(installed) << installed.error().text();
  // The expected tree holds the index and both objects under assets and the three Linux library
  // jars. It also holds the client jar named after the instance and both Linux native entries
  // extracted into natives. No windows file and no META-INF entry appears.
  EXPECT_EQ(fakes::list_files(root.path()),
            (std::vector<std::string>{
                "assets/indexes/9.json",
                "assets/objects/" + sha1_hex("json").substr(0, 2) + "/" + sha1_hex("json"),
                "assets/objects/" + sha1_hex("png").substr(0, 2) + "/" + sha1_hex("png"),
                "libraries/org/lwjgl-3-natives-linux.jar",
                "libraries/org/plain-1.jar",
                "libraries/org/platform-2-natives-linux-64.jar",
                "my-instance.jar",
                "natives/liblwjgl.so",
                "natives/libold.so",
            }));
  // Six downloads: the client jar, three Linux libraries and two asset objects, so the index file
  // is not among the counted downloads.
  EXPECT_EQ(first.downloaded, 6u);

  InstallReport second;
  // A second run over the same tree finds all six files intact and downloads nothing.
  ASSERT_TRUE(install_version_files(descriptor, *version, options, {}, &second));
  EXPECT_EQ(second.downloaded, 0u);
  EXPECT_EQ(second.reused, 6u);
}

}  // namespace
}  // namespace vornic::launch
