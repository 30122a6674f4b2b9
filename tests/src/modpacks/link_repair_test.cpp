/*
 * Exercises the modpack entry points against a fake HTTP server and temporary folders: installing
 * from a download link, importing a picked ZIP or .mrpack, and repairing files an install could
 * not fetch, either by re-downloading them or from a file the player picks. Each test or table row
 * builds its own ModpackEnv or RepairEnv, so server routes, failure records, events and summaries
 * never carry over between cases. Repair tests write a failure record with env.record first, then
 * call a repair and check the disk, the record, the reported summaries and the requests the server
 * saw. Later tests check that links, folders and special files at a failed file's place are
 * refused untouched, and that a DLC change left half made is settled before a pack operation.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_test_support.h"
#include "repair_test_support.h"
#include "src/modpacks/link_install.h"
#include "src/modpacks/repair.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/service_answers.h"
#include "platform/filesystem.h"
#include "tests/vornic-packs/dlc_test_support.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/sha.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

// A link install saves the fetched archive under kLinkArchiveName, unpacks it into the "_manual"
// group's instance and deletes it again, so the pack's own entries with clashing names keep their
// contents.
TEST(DownloadUrl, SavesUnderTheReservedNameAndInstallsIntoManual) {
  ModpackEnv env;
  fs::path built = env.tmp / "built.zip";
  // The pack holds files named like the address's last segment and like a CurseForge manifest's
  // neighbour: neither collides with the downloaded archive.
  vornic::fakes::write_zip(built, {{"package.zip", "inner"}, {"pack.zip", "also inner"}, {"mods/a.jar", "a"}});
  // The served body is the zip just built, so the install unpacks exactly the three entries
  // written above.
  env.server.route("/dl/pack.zip", FakeResponse(200, vornic::fakes::read_file(built)));
  // The instance is named "Linked" here, and the second refusal below reuses that name.
  auto result = run_download_url(env.server.url("/dl/pack.zip"), "Linked", env.services, env.events);
  ASSERT_TRUE(result) << result.error();
  fs::path dir = env.instance("_manual", "Linked");
  EXPECT_EQ(content_of(dir / "pack.zip"), "also inner");
  EXPECT_EQ(content_of(dir / "package.zip"), "inner");
  // Only the saved archive is removed: "pack.zip" and "package.zip" from inside the pack are still
  // there.
  EXPECT_FALSE(fs::exists(dir / std::string(kLinkArchiveName)));
  // A link carries no pack version, so the result reports "manual" and echoes the address it came
  // from.
  EXPECT_EQ(result->version, "manual");
  EXPECT_EQ(result->source_url, env.server.url("/dl/pack.zip"));
  EXPECT_EQ(env.events.events().back().message, "安装完成");

  // Each refusal must fail before anything is written. The blank URL is only spaces, so it is
  // refused once trimmed. The second row depends on the install above having already filled the
  // "Linked" instance.
  struct Case {
    std::string url, name, error;
  } refusals[] = {
      {"  ", "X", "下载 URL 不能为空"},
      {env.server.url("/dl/pack.zip"), "Linked", "实例目录已存在且不为空，请删除它或选择其他实例名称"},
  };
  // The rows share one env, so the second row sees the instance the successful install left
  // behind.
  for (const auto& c : refusals) {
    auto r = run_download_url(c.url, c.name, env.services, env.events);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

// The path checks run before any import, and the rows cover a blank path, a folder, a missing file
// and a wrong extension. A failed import removes its fresh instance. An update replaces the pack's
// files and keeps the player's own.
TEST(ImportZip, ChecksThePathThenImportsAndUpdates) {
  ModpackEnv env;
  fs::create_directories(env.tmp / "picked");
  // The extension decides the third refusal, so the ".rar" file is refused even though it exists.
  vornic::fakes::write_file(env.tmp / "picked/pack.rar", "x");
  // It has a ".zip" name but is not an archive, so it passes the path checks and fails only when
  // it is opened.
  vornic::fakes::write_file(env.tmp / "picked/notzip.zip", "plain text");
  // The upper-case ".ZIP" name is accepted by the import below, so the extension check ignores
  // case.
  vornic::fakes::write_zip(env.tmp / "picked/v1.ZIP", {{"mods/a-1.jar", "a1"}, {"config/c.cfg", "c1"}});
  vornic::fakes::write_zip(env.tmp / "picked/v2.zip", {{"mods/a-2.jar", "a2"}, {"config/c.cfg", "c2"}});
  struct Case {
    std::string path, error;
  } checks[] = {
      {"   ", "请选择 ZIP 文件"},
      {(env.tmp / "picked").string(), "ZIP 文件不存在或无法读取"},
      {(env.tmp / "picked/missing.zip").string(), "ZIP 文件不存在或无法读取"},
      {(env.tmp / "picked/pack.rar").string(), "请选择 .zip 文件"},
  };
  // Each row uses the group "pack" and the instance "Imp". All of them are expected to fail with
  // the row's message.
  for (const auto& c : checks) {
    ImportZipArgs a = import_zip_args(c.path, "Imp", "pack");
    auto r = run_import_zip(a, env.services, env.events);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }

  // Not a ZIP: the fresh instance folder goes away again, the group's metadata stays.
  ImportZipArgs bad = import_zip_args((env.tmp / "picked/notzip.zip").string(), "Imp", " ");
  auto failed = run_import_zip(bad, env.services, env.events);
  ASSERT_FALSE(failed);
  // Only the instance folder made for this import is removed. The group's metadata file written
  // next to it remains, as the following line asserts.
  EXPECT_FALSE(fs::exists(env.instance("manual", "Imp")));
  EXPECT_TRUE(fs::exists(env.tmp / ".modpacks/manual/.quenvar-modpack.json"));
  // The last event of a failed import carries the stage "failed".
  EXPECT_EQ(env.events.events().back().stage, "failed");

  // This is the first real import into group "pack". Without a version label it reports "manual",
  // and its source is the picked path.
  ImportZipArgs first = import_zip_args((env.tmp / "picked/v1.ZIP").string(), "Imp", "pack");
  auto v1 = run_import_zip(first, env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  fs::path dir = env.instance("pack", "Imp");
  EXPECT_EQ(v1->version, "manual");
  EXPECT_EQ(v1->source_url, first.zip_path);
  // A manifest is written on install, and the update below depends on it to tell pack files from
  // the player's.
  EXPECT_TRUE(packs::read_install_manifest(dir));
  // "options.txt" is not in either archive, so it stands for a player's file that the update has
  // to keep.
  vornic::fakes::write_file(dir / "options.txt", "player");

  // In the update, v2 drops "mods/a-1.jar" and changes "config/c.cfg". The label "2.0" becomes the
  // result's version.
  ImportZipArgs second = import_zip_args((env.tmp / "picked/v2.zip").string(), "Imp", "pack");
  second.update_existing = true;
  second.version_label = "2.0";
  auto v2 = run_import_zip(second, env.services, env.events);
  ASSERT_TRUE(v2) << v2.error();
  EXPECT_EQ(v2->version, "2.0");
  // The file v1 installed and v2 no longer ships is deleted, while the player's "options.txt"
  // stays.
  EXPECT_EQ(content_of(dir / "mods/a-1.jar"), std::nullopt);
  EXPECT_EQ(content_of(dir / "config/c.cfg"), "c2");
  EXPECT_EQ(content_of(dir / "options.txt"), "player");
  EXPECT_EQ(env.events.events().back().message, "ZIP 更新完成");
}

// A Modrinth pack reaches the Modrinth route whichever way it comes: by a link, or picked on
// disk as ".mrpack" or under a ".zip" name. Its listed files are fetched, its overrides placed,
// its launch document written and its game version reported; a file that cannot be fetched is a
// failure record, never a success.
TEST(ModrinthArchive, ByLinkOrFromDiskTakesTheModrinthRoute) {
  // The file_name only matters through its extension and case. It decides whether the Modrinth
  // route is picked from the name or from the index found inside.
  struct Case {
    std::string_view name;
    bool by_link;
    std::string file_name;  // the address's last segment, or the file picked on disk
    bool file_missing;      // the second listed file answers 404
  };
  const Case cases[] = {
      {"link to a .mrpack", true, "pack.mrpack", false},
      {"link to a .mrpack, a file missing", true, "pack.mrpack", true},
      {"link whose address names a .zip", true, "pack.zip", false},
      {"import of a .mrpack", false, "pack.MRPACK", false},
      {"import of a .mrpack, a file missing", false, "pack.mrpack", true},
      {"import of a .zip that holds the index", false, "pack.zip", false},
  };
  // Each row gets a fresh env, so its server routes and instance folder start empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModpackEnv env;
    const std::string mod = "mod bytes";
    const std::string lib = "lib bytes";
    env.server.route("/data/A/versions/1/a.jar", FakeResponse(200, mod));
    // When file_missing is set, only the second listed file answers 404. The first still
    // downloads, so the result is partial rather than an error.
    env.server.route("/data/B/versions/1/b.jar", c.file_missing ? vornic::fakes::status_only(404) : FakeResponse(200, lib));
    // The hashes and fileSize are computed from the exact body served, so a download that arrives
    // whole passes verification.
    auto listed = [&](const std::string& path, const std::string& body, const std::string& address) {
      return nlohmann::json{{"downloads", {env.server.url(address)}},
                            {"env", {{"client", "required"}, {"server", "required"}}},
                            {"fileSize", body.size()},
                            {"hashes", {{"sha1", sha1_hex(body)}, {"sha512", sha512_hex(body)}}},
                            {"path", path}};
    };
    // The shape of tests/fixtures/real/packs/modrinth.index.json.
    const nlohmann::json index = {
        {"dependencies", {{"fabric-loader", "0.15.7"}, {"minecraft", "1.20.1"}}},
        {"files", {listed("mods/a.jar", mod, "/data/A/versions/1/a.jar"), listed("mods/b.jar", lib, "/data/B/versions/1/b.jar")}},
        {"formatVersion", 1},
        {"game", "minecraft"},
        {"name", "Linked Pack"},
        {"versionId", "1.2.0"}};
    // The same archive is served for link rows and picked directly for import rows, so both routes
    // unpack identical bytes.
    const fs::path pack = env.tmp / "picked" / c.file_name;
    fs::create_directories(pack.parent_path());
    vornic::fakes::write_zip(pack, {{"modrinth.index.json", index.dump()}, {"overrides/config/c.cfg", "c1"}});

    // It is assigned in one of the two branches below and checked the same way afterwards.
    tl::expected<packs::DownloadModpackResult, std::string> result;
    fs::path dir;
    if (c.by_link) {
      env.server.route("/dl/" + c.file_name, FakeResponse(200, vornic::fakes::read_file(pack)));
      result = run_download_url(env.server.url("/dl/" + c.file_name), "Linked", env.services, env.events);
      // A link install always lands in the "_manual" group under the given instance name, whatever
      // the archive holds.
      dir = env.instance("_manual", "Linked");
    } else {
      result = run_import_zip(import_zip_args(pack.string(), "Imported", "pack"), env.services, env.events);
      dir = env.instance("pack", "Imported");
    }
    // A missing file still yields a value here. Its failure shows only in the JSON answer and the
    // failure record.
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(content_of(dir / "mods/a.jar"), mod);
    EXPECT_EQ(content_of(dir / "config/c.cfg"), "c1");
    // The name combines the index's dependency values, loader 0.15.7 and game 1.20.1, into
    // "fabric-1.20.1-0.15.7.json".
    EXPECT_TRUE(fs::exists(dir / "fabric-1.20.1-0.15.7.json")) << "the launch document";
    // The index and the "overrides" folder are not copied, and the contents of "overrides" are
    // lifted to the instance root instead.
    EXPECT_FALSE(fs::exists(dir / "modrinth.index.json"));
    EXPECT_FALSE(fs::exists(dir / "overrides"));
    // Both numbers come straight from the index: game_version from the "minecraft" dependency and
    // version from "versionId".
    EXPECT_EQ(result->game_version, std::optional<std::string>("1.20.1"));
    EXPECT_EQ(result->version, "1.2.0");
    if (c.by_link) {
      EXPECT_FALSE(fs::exists(dir / std::string(kLinkArchiveName)));
    }
    // to_json reports success false whenever any listed file failed, even though the call itself
    // returned a value.
    const nlohmann::json answer = packs::to_json(*result);
    EXPECT_EQ(answer["success"], !c.file_missing);
    if (c.file_missing) {
      EXPECT_EQ(content_of(dir / "mods/b.jar"), std::nullopt);
      ASSERT_TRUE(answer.contains("partial_failures")) << answer.dump();
      EXPECT_EQ(answer["partial_failures"][0]["path"], "mods/b.jar");
      // The answer points at the record file on disk, and read_failure_record below finds the
      // single failed entry in it.
      EXPECT_EQ(answer["failure_record_path"], packs::failure_record_path(dir).string());
      auto record = packs::read_failure_record(dir);
      ASSERT_TRUE(record && *record);
      EXPECT_EQ((*record)->failures.size(), 1u);
    } else {
      EXPECT_EQ(content_of(dir / "mods/b.jar"), lib);
      EXPECT_FALSE(answer.contains("partial_failures"));
      // A complete install writes no failure record at all, not even an empty one.
      EXPECT_FALSE(fs::exists(packs::failure_record_path(dir)));
    }
  }
}

// Every refusal is checked first on the same env, and the target must still be absent after all of
// them. Only then does one good repair run.
TEST(Repair, ByLocalFileChecksBeforeAnythingLandsAtTheTarget) {
  RepairEnv env;
  // The three failures each carry the content their SHA-512 is taken from. "../x.jar" is recorded
  // with a path that climbs out of the instance.
  env.record({failed_file("mods/a.jar", "right"), failed_file("mods/b.jar", "bee"), failed_file("../x.jar", "x")});
  vornic::fakes::write_file(env.tmp / "wrong.jar", "wrong");
  vornic::fakes::write_file(env.tmp / "x.jar", "x");
  vornic::fakes::write_file(env.tmp / "right.jar", "right");
  // Failure paths are matched exactly: a different case or a backslash finds no record. A folder
  // given as the source is refused, and so are wrong content and an unsafe path.
  struct Case {
    std::string failure, source, error;
  } refusals[] = {
      {"mods/A.jar", (env.tmp / "right.jar").string(), "失败文件记录不存在"},
      {"mods\\a.jar", (env.tmp / "right.jar").string(), "失败文件记录不存在"},
      {"mods/a.jar", env.tmp.path().string(), "选择的补齐文件不存在"},
      {"mods/a.jar", (env.tmp / "wrong.jar").string(), "SHA512 校验失败，选择的文件不是缺失文件"},
      {"../x.jar", (env.tmp / "x.jar").string(), "Archive path is not safe: ../x.jar"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.failure);
    auto r = repair_instance_failure_with_file(7, c.failure, c.source, env.repairs);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  // None of the refusals may write the target, and none of them may report a summary.
  EXPECT_FALSE(fs::exists(env.dir / "mods/a.jar"));
  EXPECT_TRUE(env.summaries.empty());

  // A success removes just this entry, so two of the three failures are left.
  auto repaired = repair_instance_failure_with_file(7, "mods/a.jar", (env.tmp / "right.jar").string(), env.repairs);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(content_of(env.dir / "mods/a.jar"), "right");
  EXPECT_EQ(repaired->failures.size(), 2u);
  ASSERT_EQ(env.summaries.size(), 1u);
  // The summary pair is the remaining count and the record's path, and it is reported once for
  // each successful repair.
  EXPECT_EQ(env.summaries[0].first, 2u);
  EXPECT_EQ(env.summaries[0].second, packs::failure_record_path(env.dir).string());
  // Nothing but the repaired file was added to the mods folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.dir / "mods"), fs::directory_iterator()), 1);
}

// Two entries share the path "mods/b.jar". A re-download tries each entry's URLs in order, skips
// past the 404 and saves the file, after which no entry for the path remains.
TEST(Repair, ByDownloadRemovesTheLastEntryAndClearsTheSummary) {
  RepairEnv env;
  env.server.route("/files/b.jar", FakeResponse(200, "bee"));
  env.server.route("/files/missing.jar", vornic::fakes::status_only(404));
  env.record({failed_file("mods/b.jar", "bee", {env.server.url("/files/missing.jar"), env.server.url("/files/b.jar")}),
              failed_file("mods/b.jar", "bee", {env.server.url("/files/missing.jar")})});

  // The listing is an expected holding an optional, and it holds a record here because failures
  // exist.
  auto listed = get_instance_download_failures(7, env.repairs);
  ASSERT_TRUE(listed && *listed);
  EXPECT_EQ((*listed)->failures.size(), 2u);

  auto r = redownload_instance_failure(7, "mods/b.jar", env.repairs, env.events);
  ASSERT_TRUE(r) << r.error();
  // Both entries for "mods/b.jar" are gone, so the record is empty.
  EXPECT_TRUE(r->failures.empty());
  EXPECT_EQ(content_of(env.dir / "mods/b.jar"), "bee");
  // An emptied record file is deleted, and the summary then reports 0 and no path.
  EXPECT_FALSE(fs::exists(packs::failure_record_path(env.dir)));
  ASSERT_EQ(env.summaries.size(), 1u);
  EXPECT_EQ(env.summaries[0], (std::pair<std::uint64_t, std::optional<std::string>>{0, std::nullopt}));

  // Once the record is gone, the listing still succeeds but holds no record.
  auto none = get_instance_download_failures(7, env.repairs);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A second re-download finds no record and fails with the "no record" message.
  auto again = redownload_instance_failure(7, "mods/b.jar", env.repairs, env.events);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "当前实例没有失败文件记录");
}

// A record's SHA-512 is the check of a re-download; a record with a SHA-1 alone (a CurseForge
// file) still needs the declared length.
TEST(Repair, ByDownloadHoldsToTheSizeOnlyWithoutASha512) {
  // The body is 3 bytes. The rows declare a size of 99 against it, or the right size of 3.
  const std::string body = "bee";
  const std::string sha1 = vornic::core::sha_hex(vornic::core::DigestKind::Sha1, body);
  // A row is repaired when its SHA-512 matches, whatever size is declared. With only a SHA-1, the
  // declared size must also equal 3.
  struct Case {
    const char* name;
    std::optional<std::string> sha512, sha1;
    std::uint64_t size;
    bool repaired;
  } cases[] = {
      {"SHA-512 matches, another size declared", sha512_hex(body), std::nullopt, 99, true},
      {"SHA-512 and SHA-1 match, another size declared", sha512_hex(body), sha1, 99, true},
      {"SHA-1 alone, another size declared", std::nullopt, sha1, 99, false},
      {"SHA-1 alone, the right size", std::nullopt, sha1, body.size(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    env.server.route("/files/b.jar", FakeResponse(200, body));
    // The record fields are the path, the file name, the URLs, sha512, sha1, the declared size and
    // the failure message.
    env.record({{"mods/b.jar", "b.jar", {env.server.url("/files/b.jar")}, c.sha512, c.sha1, c.size, "boom"}});
    auto r = redownload_instance_failure(7, "mods/b.jar", env.repairs, env.events);
    EXPECT_EQ(r.has_value(), c.repaired) << (r ? std::string() : r.error());
    // A refused row leaves no file at the target.
    EXPECT_EQ(content_of(env.dir / "mods/b.jar"), c.repaired ? std::optional<std::string>(body) : std::nullopt);
  }
}

// The only URL serves bytes whose SHA-512 does not match "bee", so the download is rejected.
TEST(Repair, AFailedDownloadLeavesTheRecord) {
  RepairEnv env;
  env.server.route("/files/bad.jar", FakeResponse(200, "not the file"));
  env.record({failed_file("mods/b.jar", "bee", {env.server.url("/files/bad.jar")})});
  auto r = redownload_instance_failure(7, "mods/b.jar", env.repairs, env.events);
  ASSERT_FALSE(r);
  // Nothing lands at the target, the single entry stays recorded and no summary is reported.
  EXPECT_FALSE(fs::exists(env.dir / "mods/b.jar"));
  auto still = packs::read_failure_record(env.dir);
  ASSERT_TRUE(still && *still);
  EXPECT_EQ((*still)->failures.size(), 1u);
  EXPECT_TRUE(env.summaries.empty());
}

// "mods/x-1.jar" recorded as failed, served for its re-download and picked on disk for the other
// repair.
void fail_x1(RepairEnv& env) {
  env.server.route("/files/x-1.jar", FakeResponse(200, "x-1.jar"));
  env.record({failed_file("mods/x-1.jar", "x-1.jar", {env.server.url("/files/x-1.jar")})});
  write_file(env.tmp / "picked/x-1.jar", "x-1.jar");
}

// It runs the re-download or the repair from the picked file for the same failure, so each table
// below covers both repairs with one flag.
tl::expected<packs::DownloadFailureMarker, std::string> repair_x1(RepairEnv& env, bool by_download) {
  if (by_download) return redownload_instance_failure(7, "mods/x-1.jar", env.repairs, env.events);
  return repair_instance_failure_with_file(7, "mods/x-1.jar", (env.tmp / "picked/x-1.jar").string(), env.repairs);
}

// A link the player put on the way to a failed file (the mods folder kept elsewhere) or at its
// place (a jar shared with another instance) is neither written through nor replaced by either
// repair: it fails naming the link before any request, nothing on disk changes, and the failure
// stays recorded and unlisted in the manifest.
TEST(Repair, NeverWritesThroughOrReplacesAPlayersLink) {
  // In the "mods" rows the folder itself is the link. In the other rows the link sits at the
  // file's own place inside a real mods folder.
  struct Case {
    const char* name;
    bool by_download;
    const char* link;  // instance-relative; "mods" points at a folder outside, else at a file there
  } cases[] = {
      {"by download, the mods folder a link", true, "mods"},
      {"by download, the file a link", true, "mods/x-1.jar"},
      {"from a local file, the mods folder a link", false, "mods"},
      {"from a local file, the file a link", false, "mods/x-1.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    fail_x1(env);
    write_file(env.dir / "config/a.cfg", "a");
    // The manifest lists only "config/a.cfg", so any entry for the failed file would be new.
    ASSERT_TRUE(packs::write_install_manifest(env.dir, packs::InstallManifest{"1", 1, {{"config/a.cfg", sha256_hex("a")}}}));
    const fs::path outside = env.tmp / "elsewhere";
    write_file(outside / "shared.jar", "shared");
    // The folder variant removes the freshly made "mods" folder, so the symlink can be created
    // under that name.
    const bool folder = std::string_view(c.link) == "mods";
    fs::create_directories(env.dir / "mods");
    if (folder) fs::remove(env.dir / "mods");
    // It points at a folder outside the instance, or at a jar in that folder, so a write through
    // the link would land outside.
    ASSERT_TRUE(vornic::platform::create_symlink(folder ? outside : outside / "shared.jar", env.dir / c.link));
    // The snapshot covers all of tmp, including the "elsewhere" folder, so a write through the
    // link would also show as a difference.
    const auto before = tree_of(env.tmp.path());

    auto r = repair_x1(env, c.by_download);
    // The expected message names the link's instance-relative path, taken from the row.
    EXPECT_EQ(r ? std::string("repaired") : r.error(),
              fmt::format("\"{}\" 是链接: 补齐文件不会写入链接所指的位置，也不会替换链接", c.link));
    EXPECT_EQ(tree_of(env.tmp.path()), before);
    // No request reached the server, so the link is found before anything is downloaded.
    EXPECT_TRUE(env.server.requests().empty());
    EXPECT_TRUE(env.summaries.empty());
    auto still = packs::read_failure_record(env.dir);
    EXPECT_TRUE(still && *still && (*still)->failures.size() == 1) << "the failure stays recorded";
  }
}

// An empty folder at the failed file's place (what a removed DLC's file below it leaves) holds
// nothing of anyone's: either repair puts the file there. A folder that holds anything stays as it
// is, and the repair is refused naming it before any request.
TEST(Repair, AFolderAtThePlaceGoesOnlyWhenEmpty) {
  // The folder sits exactly where "mods/x-1.jar" should be. The rows vary whether it holds a
  // player's file.
  struct Case {
    const char* name;
    bool by_download;
    bool holds_a_file;
  } cases[] = {
      {"by download, an empty folder", true, false},
      {"from a local file, an empty folder", false, false},
      {"by download, a folder holding a file", true, true},
      {"from a local file, a folder holding a file", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    fail_x1(env);
    fs::create_directories(env.dir / "mods/x-1.jar");
    if (c.holds_a_file) write_file(env.dir / "mods/x-1.jar/inner.cfg", "player's");
    const auto before = tree_of(env.tmp.path());

    auto r = repair_x1(env, c.by_download);
    // A folder that holds something is refused before any request, and the tree stays byte for
    // byte the same.
    if (c.holds_a_file) {
      EXPECT_EQ(r ? std::string("repaired") : r.error(), "\"mods/x-1.jar\" 处是目录，其中有文件: 补齐文件不会替换它");
      EXPECT_EQ(tree_of(env.tmp.path()), before);
      EXPECT_TRUE(env.server.requests().empty());
      continue;
    }
    // An empty folder must be replaced, so a refusal here is a test failure.
    if (!r) {
      ADD_FAILURE() << r.error();
      continue;
    }
    EXPECT_EQ(read_file(env.dir / "mods/x-1.jar"), "x-1.jar");
    // The only entry is repaired, so the returned record lists nothing.
    EXPECT_TRUE(r->failures.empty());
  }
}

// A pipe, a socket or a device at the failed file's place is no pack file: either repair, and an
// update whose download goes there, refuses it naming the path and leaves it as it is, opening
// nothing there (a pipe opened to be read waits for a writer, and the repair would hold the
// instance's lock for good), so the next command finds the lock free.
TEST(Repair, ASpecialFileAtThePlaceIsRefusedUnopened) {
  // UpdateDownload lists "mods/x-1.jar" only in v2 of the pack, so the update's download is what
  // meets the special file.
  enum class Op { Redownload, FromFile, UpdateDownload };
  struct Case {
    const char* name;
    char kind;
    Op op;
  } const cases[] = {
      {"a pipe, by download", 'p', Op::Redownload},
      {"a pipe, from a local file", 'p', Op::FromFile},
      {"a pipe, an update's download", 'p', Op::UpdateDownload},
      {"a socket, by download", 's', Op::Redownload},
      {"a socket, from a local file", 's', Op::FromFile},
      {"a device, by download", 'c', Op::Redownload},
      {"a device, from a local file", 'c', Op::FromFile},
  };
  // The expected refusal is the same message for every repair row. Update rows expect another
  // message, chosen below.
  const std::string refused = "\"mods/x-1.jar\" 处是特殊文件（管道、套接字或设备）: 不会打开或替换它";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    // The fileSize is 7, the length of "x-1.jar", which is the content the SHA-512 is taken from.
    auto mrpack = [&](int version, bool lists_x1) {
      nlohmann::json files = nlohmann::json::array();
      if (lists_x1) {
        files.push_back({{"path", "mods/x-1.jar"},
                         {"hashes", {{"sha512", sha512_hex("x-1.jar")}}},
                         {"downloads", {env.server.url("/files/x-1.jar")}},
                         {"fileSize", 7}});
      }
      nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", std::to_string(version)},
                              {"name", "Pack"}, {"dependencies", {{"minecraft", "1.20.1"}}}, {"files", files}};
      fs::path p = env.tmp / fmt::format("v{}.mrpack", version);
      vornic::fakes::write_zip(p, {{"modrinth.index.json", index.dump()}});
      return p;
    };
    // The v1 install lists no x-1, so the special file can sit at its place before the v2 update.
    if (c.op == Op::UpdateDownload) {
      auto v1 = run_import_zip(import_zip_args(mrpack(1, false).string(), "Inst", "pack"), env.services, env.events);
      ASSERT_TRUE(v1) << v1.error();
    } else {
      fail_x1(env);
    }
    const fs::path place = env.dir / "mods/x-1.jar";
    // When the special file cannot be made, the row is reported as skipped with errno's text
    // instead of failing.
    if (!make_special_file(place, c.kind)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    // The type is read with symlink_status so it can be compared after the operation without
    // following anything.
    const fs::file_type kind = fs::symlink_status(place).type();

    // The operation runs on its own thread, so an open that blocks on a pipe can be detected
    // instead of hanging the test.
    auto answer = std::async(std::launch::async, [&]() -> tl::expected<void, std::string> {
      if (c.op == Op::UpdateDownload) {
        ImportZipArgs update = import_zip_args(mrpack(2, true).string(), "Inst", "pack");
        update.update_existing = true;
        update.update_strategy = "balanced";
        if (auto r = run_import_zip(update, env.services, env.events); !r) return tl::unexpected(r.error());
        return {};
      }
      if (auto r = repair_x1(env, c.op == Op::Redownload); !r) return tl::unexpected(r.error());
      return {};
    });
    // A generous bound, never a timing: a repair stuck in the pipe's open is let go by a writer.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting on the special file";
      // Opening a FIFO's write end with O_NONBLOCK fails while no reader has it open. It is
      // retried every 10 ms until the open succeeds, which releases a reader blocked in open, or
      // until the future is ready.
      for (int fd = -1; fd < 0 && answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;) {
        if ((fd = ::open(place.c_str(), O_WRONLY | O_NONBLOCK)) >= 0) ::close(fd);
      }
    }
    auto r = answer.get();
    // An update's download refuses with its own message, which also covers links.
    const std::string expected = c.op == Op::UpdateDownload ? "创建资源文件失败: \"mods/x-1.jar\" 处是链接或特殊文件" : refused;
    EXPECT_EQ(r ? std::string("went through") : r.error(), expected);
    EXPECT_EQ(fs::symlink_status(place).type(), kind) << "the special file stays";
    // The lock is free, so the refusing operation released the instance's lock on its way out.
    EXPECT_TRUE(env.locks.try_lock(env.dir)) << "the instance's lock is free";
    // Update rows have no recorded failure and fetch v2's other data, so only repairs are held to
    // no requests and an unchanged record.
    if (c.op != Op::UpdateDownload) {
      EXPECT_TRUE(env.server.requests().empty());
      auto still = packs::read_failure_record(env.dir);
      EXPECT_TRUE(still && *still && (*still)->failures.size() == 1) << "the failure stays recorded";
    }
  }
}

// A repaired pack file is listed in the manifest as if its install had fetched it, by either
// repair: the next update (balanced), whose version ships "mods/x-2.jar" instead, takes
// "mods/x-1.jar" away. An instance without a manifest gets none from a repair.
TEST(Repair, ARepairedFileIsThePacksForTheNextUpdate) {
  // The first row per repair checks that the manifest gains the repaired file. The no-manifest row
  // checks that no manifest is created.
  struct Case {
    const char* name;
    bool by_download;
    bool manifest;  // the instance was installed with one
  } cases[] = {
      {"by download", true, true},
      {"from a local file", false, true},
      {"by download, no manifest", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    // Version N ships only "mods/x-N.jar". Its content is its own name, and its fileSize is that
    // name's length.
    auto mrpack = [&](int version) {
      const std::string jar = fmt::format("x-{}.jar", version);
      nlohmann::json index = {{"formatVersion", 1},
                              {"game", "minecraft"},
                              {"versionId", std::to_string(version)},
                              {"name", "Pack"},
                              {"dependencies", {{"minecraft", "1.20.1"}}},
                              {"files", {{{"path", "mods/" + jar},
                                          {"hashes", {{"sha512", sha512_hex(jar)}}},
                                          {"downloads", {env.server.url("/files/" + jar)}},
                                          {"fileSize", jar.size()}}}}};
      fs::path p = env.tmp / fmt::format("v{}.mrpack", version);
      vornic::fakes::write_zip(p, {{"modrinth.index.json", index.dump()}});
      return p;
    };
    // v1's file is first served damaged, so its hash fails and the install records exactly one
    // partial failure.
    env.server.route("/files/x-1.jar", FakeResponse(200, "damaged"));
    env.server.route("/files/x-2.jar", FakeResponse(200, "x-2.jar"));
    auto v1 = run_import_zip(import_zip_args(mrpack(1).string(), "Inst", "pack"), env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    ASSERT_EQ(v1->partial_failures.size(), 1u);
    // It is removed after the install, so the repair meets an instance without a manifest.
    if (!c.manifest) fs::remove(env.dir / std::string(vornic::core::kInstallManifestName));

    // The route is replaced with the right bytes before repairing, and the picked copy holds the
    // same bytes.
    env.server.route("/files/x-1.jar", FakeResponse(200, "x-1.jar"));
    vornic::fakes::write_file(env.tmp / "x-1.jar", "x-1.jar");
    auto repaired = c.by_download ? redownload_instance_failure(7, "mods/x-1.jar", env.repairs, env.events)
                                  : repair_instance_failure_with_file(7, "mods/x-1.jar", (env.tmp / "x-1.jar").string(), env.repairs);
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_EQ(content_of(env.dir / "mods/x-1.jar"), "x-1.jar");
    if (!c.manifest) {
      EXPECT_FALSE(fs::exists(env.dir / std::string(vornic::core::kInstallManifestName)));
      continue;
    }

    // A balanced update removes listed pack files that v2 no longer ships. "mods/x-1.jar" goes
    // only because the repair listed it.
    ImportZipArgs update = import_zip_args(mrpack(2).string(), "Inst", "pack");
    update.update_existing = true;
    update.update_strategy = "balanced";
    auto v2 = run_import_zip(update, env.services, env.events);
    ASSERT_TRUE(v2) << v2.error();
    EXPECT_EQ(content_of(env.dir / "mods/x-1.jar"), std::nullopt);
    EXPECT_EQ(content_of(env.dir / "mods/x-2.jar"), "x-2.jar");
  }
}

// A pack update or a repair first takes up a DLC update a killed process left half made. Left
// for a later DLC command, its undo would put the pack's kept "config/shared.cfg" back after the
// update dropped it.
TEST(PackOperation, ADlcChangeLeftHalfMadeIsSettledFirst) {
  struct Case {
    const char* name;
    // Each row's run performs the pack operation on the prepared env and passes its error through.
    std::function<tl::expected<void, std::string>(RepairEnv&)> run;
    // After an update that drops the file, the undo must not restore it, hence nullopt. A repair
    // keeps the pack's file, so the undo's restored v1 content is expected.
    std::optional<std::string> shared;  // "config/shared.cfg" after the operation and a later DLC command
  };
  const Case cases[] = {
      {"a pack update",
       [](RepairEnv& env) -> tl::expected<void, std::string> {
         const fs::path v2 = env.tmp / "v2.zip";
         write_zip(v2, {{"mods/a.jar", "a 2"}});
         auto args = import_zip_args(v2.string(), "Inst", "pack");
         args.update_existing = true;
         args.update_strategy = "balanced";
         if (auto r = run_import_zip(args, env.services, env.events); !r) return tl::unexpected(r.error());
         return {};
       },
       std::nullopt},
      {"a repair",
       [](RepairEnv& env) -> tl::expected<void, std::string> {
         env.record({failed_file("mods/r.jar", "r")});
         write_file(env.tmp / "r.jar", "r");
         if (auto r = repair_instance_failure_with_file(7, "mods/r.jar", (env.tmp / "r.jar").string(), env.repairs); !r) {
           return tl::unexpected(r.error());
         }
         return {};
       },
       "pack shared 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepairEnv env;
    std::vector<std::string> lines;
    // Both the import and the repair log go into lines, so the DLC undo message is found whichever
    // operation wrote it.
    env.services.log = env.repairs.log = [&](std::string_view line) { lines.emplace_back(line); };
    const fs::path v1 = env.tmp / "v1.zip";
    write_zip(v1, {{"config/shared.cfg", "pack shared 1"}, {"mods/a.jar", "a 1"}});
    auto installed = run_import_zip(import_zip_args(v1.string(), "Inst", "pack"), env.services, env.events);
    ASSERT_TRUE(installed) << installed.error();

    Dlc dlc;
    dlc.instance.dir = env.dir;
    // DLC v1 sets "options.txt" first, so the undo has a v1 state to go back to.
    ASSERT_TRUE(dlc.install("extra", dlc.serve("v1", package("extra", "1.0", {{"options.txt", "dlc options 1"}}))));
    packs::DlcChangeFaults killed;
    // The change stops at the first step after "options.txt" holds the v2 content, leaving
    // shared.cfg already written and the unfinished marker in place.
    killed.proceed = [&](std::size_t) { return content_of(env.dir / "options.txt") != "dlc options 2"; };
    const std::string v2 =
        dlc.serve("v2", package("extra", "2.0", {{"config/shared.cfg", "dlc shared 2"}, {"options.txt", "dlc options 2"}}));
    // The fourth argument is true here, unlike the first install of the next test, and the change
    // is killed partway.
    ASSERT_FALSE(dlc.install("extra", v2, std::nullopt, true, killed));
    // These two asserts pin the kill between writing shared.cfg and finishing the change. Either
    // failing means the fault hook stopped at the wrong step.
    ASSERT_EQ(content_of(env.dir / "config/shared.cfg"), "dlc shared 2") << "the kill came too early";
    ASSERT_TRUE(fs::exists(packs::dlc_state_dir(env.dir, "extra") / "unfinished")) << "the kill came too late";

    // The operation must undo the DLC change before its own work. Otherwise the later recovery
    // would put v1's shared.cfg back.
    auto done = c.run(env);
    ASSERT_TRUE(done) << done.error();
    EXPECT_FALSE(fs::exists(packs::dlc_state_dir(env.dir, "extra") / "unfinished"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[DLC] 已撤销未完成的 DLC extra 操作"), lines.end());
    EXPECT_EQ(content_of(env.dir / "options.txt"), "dlc options 1");
    // A later DLC command finds nothing left to undo.
    ASSERT_TRUE(packs::recover_unfinished_dlc_changes(env.dir, {}));
    EXPECT_EQ(content_of(env.dir / "config/shared.cfg"), c.shared);
  }
}

// A first DLC install that stops before the DLC is in place leaves no folder of it: one whose
// journal cannot be started (the player cannot write the DLC's folder, or the journal's own) fails
// naming the journal, and one a killed process left is undone by the next command of the
// instance, folder and all. The next DLC command, pack update and repair work.
TEST(PackOperation, AFirstDlcInstallThatStoppedLeavesNoFolderOfTheDlc) {
  // The first two stops make the journal impossible to start. Killed stops the install after its
  // first step.
  enum class Stop { DlcFolderReadOnly, JournalFolderReadOnly, Killed };
  const std::pair<const char*, Stop> stops[] = {{"the DLC's folder read-only", Stop::DlcFolderReadOnly},
                                                {"the journal's folder read-only", Stop::JournalFolderReadOnly},
                                                {"killed", Stop::Killed}};
  // Each stop is followed by each next command, so every pair is run on a fresh env.
  const char* const nexts[] = {"the DLC installed again", "the DLC removed", "a pack update", "a repair"};
  for (const auto& [stop_name, stop] : stops) {
    // Each name is copied into a std::string so it can be compared with == in the branches below.
    for (const std::string next : nexts) {
      SCOPED_TRACE(fmt::format("{}, then {}", stop_name, next));
      RepairEnv env;
      const fs::path v1 = env.tmp / "v1.zip";
      write_zip(v1, {{"mods/a.jar", "a 1"}});
      auto installed = run_import_zip(import_zip_args(v1.string(), "Inst", "pack"), env.services, env.events);
      ASSERT_TRUE(installed) << installed.error();
      Dlc dlc;
      dlc.instance.dir = env.dir;
      const std::string url = dlc.serve("extra.zip", package("extra", "1.0", {{"options.txt", "dlc options"}}));
      const fs::path folder = packs::dlc_state_dir(env.dir, "extra");

      if (stop == Stop::Killed) {
        packs::DlcChangeFaults killed;
        // The kill lets only step 0 proceed, which leaves the unfinished marker behind.
        killed.proceed = [](std::size_t step) { return step < 1; };
        ASSERT_FALSE(dlc.install("extra", url, std::nullopt, false, killed));
        ASSERT_TRUE(fs::exists(folder / "unfinished")) << "the kill came too late";
      } else {
        // Folders the install makes are the player's, read-only by the player's own settings.
        fs::create_directories(stop == Stop::JournalFolderReadOnly ? folder : folder.parent_path());
        auto failed = as_player(env.tmp.path(), [&] {
          // With umask 0222, every folder the install creates has no write bits, so its first
          // write inside that folder fails. The old mask is restored before returning.
          const mode_t was = ::umask(0222);
          auto r = dlc.install("extra", url);
          ::umask(was);
          return r;
        });
        // failed holds the install's error, which names the journal and carries the system's
        // permission text.
        ASSERT_TRUE(failed) << "the install went through";
        EXPECT_TRUE(failed->starts_with("记录 DLC 操作失败: ")) << *failed;
        EXPECT_TRUE(failed->find("Permission denied") != std::string::npos) << *failed;
        // In the journal row, even the folder made before the install is gone.
        EXPECT_FALSE(fs::exists(folder)) << "nothing of the DLC is left";
      }

      tl::expected<void, std::string> done;
      if (next == "the DLC installed again") {
        // Only a repeated install should leave the DLC's folder, as the check below expects.
        if (auto r = dlc.install("extra", url); !r) done = tl::unexpected(r.error().message);
      } else if (next == "the DLC removed") {
        // Never installed: refused as on an instance that never had it, and it leaves nothing.
        auto r = packs::remove_dlc(dlc.instance, "extra");
        // The removal fails on reading the DLC state, which shows it treats the DLC as never
        // installed.
        EXPECT_TRUE(!r && r.error().message.starts_with("读取 DLC 状态失败 "));
      } else if (next == "a pack update") {
        const fs::path v2 = env.tmp / "v2.zip";
        write_zip(v2, {{"mods/a.jar", "a 2"}});
        auto args = import_zip_args(v2.string(), "Inst", "pack");
        args.update_existing = true;
        args.update_strategy = "balanced";
        if (auto r = run_import_zip(args, env.services, env.events); !r) done = tl::unexpected(r.error());
      } else {
        env.record({failed_file("mods/r.jar", "r")});
        write_file(env.tmp / "r.jar", "r");
        if (auto r = repair_instance_failure_with_file(7, "mods/r.jar", (env.tmp / "r.jar").string(), env.repairs); !r) {
          done = tl::unexpected(r.error());
        }
      }
      EXPECT_TRUE(done) << done.error();
      // The folder exists only after a successful reinstall. In no pair is an unfinished marker
      // left behind.
      EXPECT_EQ(fs::exists(folder), next == "the DLC installed again");
      EXPECT_FALSE(fs::exists(folder / "unfinished"));
    }
  }
}

}  // namespace
}  // namespace quenvar::modpacks
