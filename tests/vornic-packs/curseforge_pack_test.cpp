/*
 * Tests the CurseForge pack side: reading manifest.json, choosing each file's folder in the
 * instance, and install_curseforge_pack_files. That function resolves each required file through
 * the API, downloads it from the CDN into the instance, copies the archive's overrides, and writes
 * the loader and version files. The CurseForgeInstall fixture wires two fake servers, an event
 * recorder and a log recorder, separate API and download clients, and a context whose progress
 * band runs from 45 to 98. Its file() routes one file's answers, and run() builds pack.zip with
 * the manifest added. Each test therefore states only the manifest, the extra archive entries and
 * its checks.
 */
#include "vornic-packs/curseforge_pack.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pack_test_support.h"
#include "platform/filesystem.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/sha.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// Reads a real pack's manifest fixture and checks a sample of its fields, including the first of
// its 68 files.
TEST(CurseForgeManifestRead, TheRealManifest) {
  auto m = parse_curseforge_manifest(fakes::read_file(QUENVAR_SOURCE_DIR "/tests/fixtures/real/packs/manifest.json"));
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_TRUE(*m);
  EXPECT_EQ((*m)->minecraft.version, "1.16.5");
  ASSERT_EQ((*m)->minecraft.mod_loaders.size(), 1u);
  EXPECT_EQ((*m)->minecraft.mod_loaders[0].id, "forge-36.2.34");
  EXPECT_TRUE((*m)->minecraft.mod_loaders[0].primary);
  EXPECT_EQ((*m)->files.size(), 68u);
  EXPECT_EQ((*m)->files[0].project_id, 252239u);
  EXPECT_EQ((*m)->files[0].file_id, 3292950u);
  EXPECT_EQ((*m)->overrides, std::optional<std::string>("overrides"));
  EXPECT_EQ((*m)->version, std::optional<std::string>("1.0"));
}

// A document counts as a manifest when its manifestType matches in any letter case, or, with no
// type, when it has both minecraft and files. Other JSON gives no manifest and no error. Files
// accept alternate spellings such as projectId and file_id, and a [project, file, required] array
// form, but two spellings of one id in an entry are a duplicate-field error. Text that is not JSON
// fails with the general manifest.json prefix.
TEST(CurseForgeManifestRead, Cases) {
  struct Case {
    const char* name;
    const char* text;
    bool is_manifest;
    std::string error;  // empty: no error
  } cases[] = {
      {"type in other letter case", R"({"manifestType":"MinecraftModpack","minecraft":{"version":"1.20.1"}})", true, ""},
      {"no type but minecraft and files", R"({"minecraft":{"version":"1.20.1"},"files":[]})", true, ""},
      {"another document", R"({"name":"x","files":[]})", false, ""},
      {"aliases and array form",
       R"({"minecraft":{"version":"1"},"files":[{"projectId":1,"file_id":2},[3,4],[5,6,false]]})", true, ""},
      {"project id as text", R"({"minecraft":{"version":"1"},"files":[{"projectID":"1","fileID":2}]})", true,
       "解析 CurseForge manifest.json 失败: invalid type: string \"1\", expected u32 at line 1 column 54"},
      {"missing project id", R"({"minecraft":{"version":"1"},"files":[{"fileID":2}]})", true,
       "解析 CurseForge manifest.json 失败: missing field `project_id` at line 1 column 50"},
      {"two spellings of one id", R"({"minecraft":{"version":"1"},"files":[{"projectID":1,"projectId":1,"fileID":2}]})",
       true, "解析 CurseForge manifest.json 失败: duplicate field `project_id` at line 1 column 66"},
      {"not JSON", "{", false, "解析 manifest.json 失败: EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = parse_curseforge_manifest(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->has_value(), c.is_manifest);
  }
  // Re-reads the alias case to check the values. An entry without required counts as required, and
  // a false third element in the array form makes the file optional.
  auto aliases = parse_curseforge_manifest(cases[3].text);
  ASSERT_TRUE(aliases && *aliases);
  const auto& files = (*aliases)->files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].project_id, 1u);
  EXPECT_EQ(files[1].file_id, 4u);
  EXPECT_TRUE(files[1].required);
  EXPECT_FALSE(files[2].required);

  ScopedTempDir dir;
  // A folder without manifest.json must succeed with no manifest. An error would become the
  // engaged default manifest through value_or and fail the comparison.
  EXPECT_EQ(read_curseforge_manifest(dir.path()).value_or(CurseForgeManifest{}), std::nullopt);
}

// The project class decides first: 6 gives mods, 12 resourcepacks, 17 saves and 6552 shaderpacks.
// With no class, or a class not among those, the extension decides. A .jar in any letter case goes
// to mods; everything else goes to resourcepacks, including a name that is only ".jar" and a name
// without an extension.
TEST(CurseForgeFolders, ClassThenExtension) {
  struct Case {
    std::optional<std::uint32_t> class_id;
    const char* name;
    const char* folder;
  } cases[] = {
      {6, "a.zip", "mods"},          {12, "a.jar", "resourcepacks"}, {17, "world.jar", "saves"},
      {6552, "s.zip", "shaderpacks"}, {std::nullopt, "a.JAR", "mods"}, {std::nullopt, "a.zip", "resourcepacks"},
      {4471, "a.jar", "mods"},       {std::nullopt, ".jar", "resourcepacks"}, {std::nullopt, "noext", "resourcepacks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(curseforge_folder(c.class_id, c.name), c.folder);
  }
}

constexpr const char* kApiKey = "cf-key-for-tests";

struct CurseForgeInstall {
  FakeHttpServer api{"127.0.0.1"};
  FakeHttpServer cdn{"127.0.0.2"};
  ScopedTempDir dir;
  fakes::RecordingEvents events;
  fakes::RecordingLog log;
  core::HttpClient api_client{curseforge_api_client_settings(api.base_url())};
  // Downloads use their own client settings, separate from the API client that carries the key.
  core::HttpClient files{curseforge_download_client_settings()};
  CurseForgeApi cf{api_client, api.base_url(), cdn.base_url(), kApiKey, log.sink()};
  PackInstallContext ctx{dir / "inst", {"pack", "v1", "Inst"}, events, 45, 98, nullptr, log.sink(), {}, {}, {}, {}};

  CurseForgeInstall() { fs::create_directories(dir / "inst"); }

  // A file of project `project`: its File answer in the documented shape, the project's Mod answer
  // with the class when given, and its bytes on the CDN.
  void file(std::uint32_t project, std::uint32_t id, std::string name, std::optional<std::uint32_t> class_id,
            std::string body, bool with_sha1 = true) {
    // An empty base yields only the path by the CDN id rule. That path is routed on the CDN server
    // and also given as the file's downloadUrl.
    const std::string cdn_path = curseforge_cdn_url("", id, name);
    nlohmann::json info = fakes::curseforge_file({id, project, name, body, cdn.url(cdn_path)});
    // A file without digests: its hashes list is empty.
    if (!with_sha1) info["hashes"] = nlohmann::json::array();
    api.route(fmt::format("/v1/mods/{}/files/{}", project, id), FakeResponse(200, fakes::curseforge_data(info)));
    // Without a class, the project's Mod answer is left for the test to route or to leave failing.
    if (class_id) {
      api.route(fmt::format("/v1/mods/{}", project),
                FakeResponse(200, fakes::curseforge_data(fakes::curseforge_mod(project, name, "a-project", *class_id, id))));
    }
    cdn.route(cdn_path, FakeResponse(200, body));
  }
  Result<PackInstallOutcome> run(const std::string& manifest_text, std::vector<ZipEntry> archive_entries = {}) {
    auto manifest = parse_curseforge_manifest(manifest_text);
    EXPECT_TRUE(manifest && *manifest);
    // The manifest text is added to the entries as manifest.json, so the archive holds the same
    // manifest the install is given.
    archive_entries.push_back({"manifest.json", manifest_text});
    fakes::write_zip(dir / "pack.zip", archive_entries);
    return install_curseforge_pack_files(ctx, **manifest, dir / "pack.zip", cf, files);
  }
};

TEST(CurseForgeInstall, ResolvesFoldersNamesAndKeepsTheKeyOffTheCdn) {
  CurseForgeInstall t;
  t.file(1, 1001, "Example.jar", 6, "first");
  // A second Example.jar in mods takes its file id in front, and its project's Mod answer below
  // gives class 6.
  t.file(2, 1002, "Example.jar", std::nullopt, "second");
  t.api.route("/v1/mods/2", FakeResponse(200, fakes::curseforge_data(fakes::curseforge_mod(2, "Two", "two", 6, 1002))));
  // example.JAR collides with Example.jar despite the letter case. With its Mod answer failing,
  // the .JAR extension still sends it to mods.
  t.file(3, 1003, "example.JAR", std::nullopt, "third");
  t.api.route("/v1/mods/3", fakes::status_only(500, "down"));
  t.file(4, 1004, "world.jar", 17, "a world");
  // With its Mod answer failing, a .zip goes to resourcepacks by its extension.
  t.file(6, 1006, "pack.zip", std::nullopt, "resources");
  t.api.route("/v1/mods/6", fakes::status_only(500, "down"));
  // Project 2 again: its Mod answer is requested once, as the request count below checks.
  t.file(2, 1007, "Other.jar", std::nullopt, "same project, looked up once");
  // File 1005 is optional, so its record is never requested.
  auto out = t.run(R"({"minecraft":{"version":"1.20.1","modLoaders":[{"id":"forge-47.2.0","primary":true}]},
    "version":"3.1","files":[
      {"projectID":1,"fileID":1001},{"projectID":2,"fileID":1002},{"projectID":3,"fileID":1003},
      {"projectID":4,"fileID":1004},{"projectID":5,"fileID":1005,"required":false},
      {"projectID":6,"fileID":1006},{"projectID":2,"fileID":1007}]})");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_TRUE(out->failures.empty());
  // The set also holds the two loader files, named from the game version 1.20.1 and the loader id
  // forge-47.2.0.
  EXPECT_EQ(out->written_files,
            (std::set<std::string>{"forge-1.20.1-47.2.0.jar", "forge-1.20.1-47.2.0.json", "mods/1002-Example.jar",
                                   "mods/1003-example.JAR", "mods/Example.jar", "mods/Other.jar",
                                   "resourcepacks/pack.zip", "saves/world.jar"}));
  EXPECT_EQ(fakes::read_file(t.dir / "inst/mods/1002-Example.jar"), "second");
  EXPECT_EQ(out->file_count, 6u + 2u);
  EXPECT_EQ(out->version_name, std::optional<std::string>("3.1"));
  EXPECT_EQ(out->game_version, "1.20.1");
  EXPECT_EQ(t.api.request_count("/v1/mods/2"), 1u);
  EXPECT_EQ(t.api.request_count("/v1/mods/5/files/1005"), 0u);
  for (const auto& r : t.api.requests()) EXPECT_EQ(r.header("x-api-key"), kApiKey) << r.path;
  // There are six CDN downloads, one for each required file, and none of them carries the key.
  ASSERT_EQ(t.cdn.requests().size(), 6u);
  for (const auto& r : t.cdn.requests()) EXPECT_EQ(r.header("x-api-key"), "") << r.path;
  for (const auto& line : t.log.lines()) EXPECT_EQ(line.find(kApiKey), std::string::npos) << line;
  auto messages = t.events.messages();
  // The first message counts the required files only: six of the seven listed.
  EXPECT_EQ(messages.front(), "解析 CurseForge manifest：6 个资源文件");
  EXPECT_EQ(messages[1], "解析 CurseForge 文件 1/6：1:1001");
  EXPECT_EQ(messages.back(), "CurseForge 资源安装完成");
  EXPECT_EQ(t.events.events().back().progress, 98);
}

// A name taken in its folder gets the file id in front, then a counter, and every stored name
// fits the folder's name limit with its extension kept: the name checked is the one stored.
TEST(CurseForgeInstall, ATakenNameGetsTheFileIdInFrontWithinTheFoldersLimit) {
  // The name limit is read from the file system of a temporary directory.
  const std::size_t max = platform::name_max(ScopedTempDir().path());
  // A mod's name of `size` bytes: "m"s and ".jar".
  auto long_jar = [](std::size_t size) { return std::string(size - 4, 'm') + ".jar"; };
  struct File {
    std::uint32_t project, id;
    std::string name;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> stored;  // in the manifest's order
  } cases[] = {
      {"the same file listed three times", {{1, 1001, "a.jar"}, {1, 1001, "a.jar"}, {1, 1001, "a.jar"}},
       {"mods/a.jar", "mods/1001-a.jar", "mods/1001-2-a.jar"}},
      {"two files whose name fills the limit",
       {{1, 1001, long_jar(max)}, {2, 1002, long_jar(max)}},
       {"mods/" + long_jar(max), "mods/1002-" + long_jar(max - 5)}},
      {"a name filling the limit listed three times",
       {{1, 1001, long_jar(max)}, {1, 1001, long_jar(max)}, {1, 1001, long_jar(max)}},
       {"mods/" + long_jar(max), "mods/1001-" + long_jar(max - 5), "mods/1001-2-" + long_jar(max - 7)}},
      {"a name over the limit by itself", {{1, 1001, long_jar(max + 10)}}, {"mods/" + long_jar(max)}},
      // Without an extension there is nothing to keep: a resource pack by the name's rule.
      {"two files whose name without an extension fills the limit",
       {{1, 1001, std::string(max, 'r')}, {2, 1002, std::string(max, 'r')}},
       {"resourcepacks/" + std::string(max, 'r'), "resourcepacks/1002-" + std::string(max - 5, 'r')}},
  };
  // Taking max as 255, the second file gets "1002-" (5 bytes) in front and its stem is cut so the
  // name stays at 255: "1002-", 246 m's and ".jar". A third copy gets "1001-2-" (7 bytes) and two
  // bytes less of stem. A name over the limit on its own is cut to the limit, keeping ".jar".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurseForgeInstall t;
    nlohmann::json files = nlohmann::json::array();
    for (const File& f : c.files) {
      t.file(f.project, f.id, f.name, std::nullopt, fmt::format("bytes of {}", f.id));
      files.push_back({{"projectID", f.project}, {"fileID", f.id}});
    }
    // No class: the extension decides the folder.
    t.api.route("/v1/mods/1", fakes::status_only(500, "down"));
    t.api.route("/v1/mods/2", fakes::status_only(500, "down"));
    auto out = t.run(nlohmann::json{{"minecraft", {{"version", "1.20.1"}}}, {"files", files}}.dump());
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_TRUE(out->failures.empty());
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      SCOPED_TRACE(c.stored[i]);
      // Each stored name must fit the limit, be reported as written, and hold the bytes of the
      // file at the same position in the manifest.
      EXPECT_LE(fs::path(c.stored[i]).filename().string().size(), max);
      EXPECT_TRUE(out->written_files.contains(c.stored[i]));
      EXPECT_EQ(fakes::read_file(t.dir / "inst" / c.stored[i]), fmt::format("bytes of {}", c.files[i].id));
    }
  }
}

// The files an install reports as written are the paths actually written, and for an ordinary pack
// they are the names the pack's files were given: the stored manifest lists exactly them.
TEST(CurseForgeInstall, AnOrdinaryPacksStoredManifestListsTheFilesAsNamed) {
  CurseForgeInstall t;
  t.file(1, 1001, "Example-Mod.jar", 6, "mod");
  t.file(2, 1002, "pack.zip", 12, "resources");
  auto out = t.run(R"({"minecraft":{"version":"1.20.1","modLoaders":[{"id":"forge-47.2.0","primary":true}]},
    "files":[{"projectID":1,"fileID":1001},{"projectID":2,"fileID":1002}]})",
                   {{"overrides/config/a.cfg", "x=1"}});
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_TRUE(record_install_manifest(t.dir / "inst", "1", 1000));
  auto stored = read_install_manifest(t.dir / "inst");
  ASSERT_TRUE(stored);
  // Override entries are listed by their path inside the instance, without the overrides/ prefix.
  // Each path maps to the SHA-256 of its contents, and the loader files are hashed from disk.
  const std::map<std::string, std::string> expected = {
      {"config/a.cfg", core::sha_hex(core::DigestKind::Sha256, "x=1")},
      {"forge-1.20.1-47.2.0.jar", *sha256_hex_of_file(t.dir / "inst/forge-1.20.1-47.2.0.jar")},
      {"forge-1.20.1-47.2.0.json", *sha256_hex_of_file(t.dir / "inst/forge-1.20.1-47.2.0.json")},
      {"mods/Example-Mod.jar", core::sha_hex(core::DigestKind::Sha256, "mod")},
      {"resourcepacks/pack.zip", core::sha_hex(core::DigestKind::Sha256, "resources")},
  };
  EXPECT_EQ(*stored, expected);
  std::set<std::string> listed;
  for (const auto& [path, hash] : *stored) listed.insert(path);
  // The paths the install reports as written equal the stored manifest's paths exactly.
  EXPECT_EQ(out->written_files, listed);
}

// The failure record carries the SHA-1 and size that the file answer describes, not those of the
// served bytes. The mismatching download does not stay in mods.
TEST(CurseForgeInstall, AFileWithTheWrongDigestOrSizeIsAFailureRecord) {
  CurseForgeInstall t;
  // The answer describes "good" (length and digests); the CDN serves "evil".
  t.api.route("/v1/mods/1/files/11",
              FakeResponse(200, fakes::curseforge_data(fakes::curseforge_file(
                                    {11, 1, "a.jar", "good", t.cdn.url(curseforge_cdn_url("", 11, "a.jar"))}))));
  t.api.route("/v1/mods/1", FakeResponse(200, fakes::curseforge_data(fakes::curseforge_mod(1, "A", "a", 6, 11))));
  t.cdn.route(curseforge_cdn_url("", 11, "a.jar"), FakeResponse(200, "evil"));
  auto out = t.run(R"({"minecraft":{"version":"1.20.1"},"files":[{"projectID":1,"fileID":11}]})");
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0].path, "mods/a.jar");
  EXPECT_EQ(out->failures[0].sha1, fakes::sha1_hex("good"));
  EXPECT_EQ(out->failures[0].size, std::optional<std::uint64_t>(4));
  EXPECT_FALSE(fs::exists(t.dir / "inst/mods/a.jar"));
  EXPECT_EQ(out->file_count, 2u);
}

// A 404 for a required file's record fails the whole install before any download.
TEST(CurseForgeInstall, FileInfoNotFoundEndsTheInstall) {
  CurseForgeInstall t;
  t.api.route("/v1/mods/1/files/11", fakes::status_only(404, "missing"));
  auto out = t.run(R"({"minecraft":{"version":"1.20.1"},"files":[{"projectID":1,"fileID":11}]})");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "CurseForge 文件信息接口返回 HTTP 404 Not Found：missing");
  EXPECT_TRUE(t.cdn.requests().empty());
}

TEST(CurseForgeInstall, OverridesNamedModsKeepTheDownloadedMods) {
  CurseForgeInstall t;
  t.file(1, 1001, "a.jar", 6, "mod");
  // What extracting the archive into the instance left there before this install runs.
  fakes::write_file(t.dir / "inst/mods/options.cfg", "extracted copy");
  fakes::write_file(t.dir / "inst/mods/players-own.jar", "not from the pack");
  auto out = t.run(R"({"minecraft":{"version":"1.20.1"},"overrides":" mods ","files":[{"projectID":1,"fileID":1001}]})",
                   {{"mods/", ""}, {"mods/options.cfg", "override"}, {"mods/config/", ""}});
  ASSERT_TRUE(out) << out.error().message;
  // The overrides folder " mods " is trimmed, and its contents land at the instance root.
  // options.cfg moves up and its extracted copy under mods is gone, while the downloaded mod and
  // the player's own jar stay.
  EXPECT_EQ(fakes::read_file(t.dir / "inst/options.cfg"), "override");
  EXPECT_EQ(fakes::read_file(t.dir / "inst/mods/a.jar"), "mod");
  EXPECT_EQ(fakes::read_file(t.dir / "inst/mods/players-own.jar"), "not from the pack");
  EXPECT_FALSE(fs::exists(t.dir / "inst/mods/options.cfg"));
  // A directory entry inside the overrides is recreated at the instance root.
  EXPECT_TRUE(fs::is_directory(t.dir / "inst/config"));
  EXPECT_TRUE(out->written_files.contains("options.cfg"));
  EXPECT_EQ(out->file_count, 1u + 1u + 2u);
}

// An overrides folder that climbs out of the instance through '..' is skipped, so nothing is
// written beside the instance.
TEST(CurseForgeInstall, OverridesOutsideTheInstanceAreIgnored) {
  CurseForgeInstall t;
  auto out = t.run(R"({"minecraft":{"version":"1.20.1"},"overrides":"../x","files":[]})", {{"../x/evil.txt", "x"}});
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_FALSE(fs::exists(t.dir / "x"));
  EXPECT_FALSE(fs::exists(t.dir / "evil.txt"));
  EXPECT_EQ(out->file_count, 2u);
}

// The only file is optional, so no API call is made and zero files are announced, yet the
// overrides are still copied.
TEST(CurseForgeInstall, OnlyOptionalFilesStillCopiesOverridesAndWritesTheDocument) {
  CurseForgeInstall t;
  // What extracting the archive into the instance left, and the folders that extraction made.
  fakes::write_file(t.dir / "inst/overrides/config/a.toml", "extracted");
  // The folders named as made by extraction are gone after the install, so inst/overrides no
  // longer exists.
  t.ctx.extracted_folders = {"overrides", "overrides/config"};
  auto out = t.run(R"({"minecraft":{"version":"1.20.1"},"files":[{"projectID":1,"fileID":2,"required":false}]})",
                   {{"overrides/config/a.toml", "x = 1"}, {"overrides/.quenvar-download-failures.json", "[]"}});
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_TRUE(t.api.requests().empty());
  EXPECT_EQ(t.events.messages().front(), "解析 CurseForge manifest：0 个资源文件");
  EXPECT_EQ(fakes::read_file(t.dir / "inst/config/a.toml"), "x = 1");
  EXPECT_FALSE(fs::exists(t.dir / "inst/overrides"));
  // The failure list stored among the archive's overrides is not copied into the instance.
  EXPECT_FALSE(fs::exists(t.dir / "inst/.quenvar-download-failures.json"));
  // With no loader in the manifest, the version document is named after the game version.
  EXPECT_TRUE(fs::exists(t.dir / "inst/1.20.1.json"));
  EXPECT_EQ(out->file_count, 1u + 2u);
}

// A link entry among the overrides becomes a file holding the link's text, as a plain ZIP's
// extraction (the one that took the archive apart before) writes it.
TEST(CurseForgeInstall, ALinkEntryInTheOverridesIsWrittenAsAFileHoldingItsText) {
  CurseForgeInstall t;
  const std::string manifest_text = R"({"minecraft":{"version":"1.20.1"},"files":[]})";
  auto manifest = parse_curseforge_manifest(manifest_text);
  ASSERT_TRUE(manifest && *manifest);
  fakes::write_bytes(t.dir / "pack.zip",
                     fakes::build_zip({{.name = "manifest.json", .data = manifest_text},
                                       {.name = "overrides/config/link", .data = "../../outside", .unix_mode = 0120777}}));
  auto out = install_curseforge_pack_files(t.ctx, **manifest, t.dir / "pack.zip", t.cf, t.files);
  ASSERT_TRUE(out) << out.error().message;
  // The entry becomes a regular file holding the target text, so no link is made inside the
  // instance.
  EXPECT_FALSE(fs::is_symlink(t.dir / "inst/config/link"));
  EXPECT_EQ(fakes::read_file(t.dir / "inst/config/link"), "../../outside");
}

}  // namespace
}  // namespace vornic::packs
