#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "modpack_test_support.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/service_answers.h"
#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_merge.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

// A CurseForge API and CDN on two loopback addresses, and a pack imported from disk three times.
struct CurseForgeEnv {
  vornic::fakes::ScopedTempDir tmp;
  FakeHttpServer api{"127.0.0.1"};
  FakeHttpServer cdn{"127.0.0.2"};
  vornic::core::HttpClient api_client{packs::curseforge_api_client_settings(api.base_url())};
  vornic::core::HttpClient files{quick_stall(packs::curseforge_download_client_settings())};
  vornic::platform::PathLocks locks;
  RecordingEvents events;
  ModpackServices services{[this]() -> tl::expected<fs::path, std::string> {
                             fs::create_directories(tmp / ".modpacks");
                             return tmp / ".modpacks";
                           },
                           files, files, files, api_client, api.base_url(), cdn.base_url(),
                           []() -> packs::Result<std::string> { return std::string("cf-key-for-tests"); },
                           locks, {}};

  // A file of project 1 (a mod, class 6): its File and Mod answers in the documented shapes.
  void file(std::uint32_t id, const std::string& name, const std::string& body) {
    const std::string cdn_path = packs::curseforge_cdn_url("", id, name);
    api.route(fmt::format("/v1/mods/1/files/{}", id),
              FakeResponse(200, vornic::fakes::curseforge_data(
                                    vornic::fakes::curseforge_file({id, 1, name, body, cdn.url(cdn_path)}))));
    api.route("/v1/mods/1", FakeResponse(200, vornic::fakes::curseforge_data(
                                                  vornic::fakes::curseforge_mod(1, "A Mod", "a-mod", 6, id))));
    cdn.route(cdn_path, FakeResponse(200, body));
  }

  std::string manifest(const std::string& name, std::uint32_t file_id, const std::string& overrides = "overrides") {
    return fmt::format(
        R"({{"manifestType":"minecraftModpack","minecraft":{{"version":"1.20.1","modLoaders":[{{"id":"forge-47.2.0","primary":true}}]}},)"
        R"("version":"{}","overrides":"{}","files":[{{"projectID":1,"fileID":{}}}]}})",
        name, overrides, file_id);
  }

  fs::path pack(const std::string& name, std::uint32_t file_id, const std::string& config) {
    fs::path p = tmp / (name + ".zip");
    vornic::fakes::write_zip(p, {{"manifest.json", manifest(name, file_id)},
                                 {"overrides/config/c.cfg", config},
                                 {"overrides/config/keep.cfg", "pack-" + config},
                                 {"overrides/options.txt", "pack-opts"}});
    return p;
  }
};

TEST(CurseForgeUpdate, EveryUpdateAppliesThePacksChangesAndKeepsThePlayers) {
  CurseForgeEnv env;
  env.file(11, "a-1.jar", "a1");
  env.file(12, "a-2.jar", "a2");
  fs::path dir = env.tmp / ".modpacks/pack/Inst";

  ImportZipArgs args = import_zip_args(env.pack("1.0", 11, "c1").string(), "Inst", "pack");
  auto v1 = run_import_zip(args, env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  EXPECT_EQ(v1->version, "1.0");
  EXPECT_EQ(content_of(dir / "mods/a-1.jar"), "a1");
  EXPECT_EQ(content_of(dir / "config/c.cfg"), "c1");

  vornic::fakes::write_file(dir / "options.txt", "player-opts");
  vornic::fakes::write_file(dir / "mods/mine.jar", "mine");
  vornic::fakes::write_file(dir / "config/keep.cfg", "player-edit");
  fs::create_directories(dir / "saves/w");
  vornic::fakes::write_file(dir / "saves/w/level.dat", "world");

  args.update_existing = true;
  // The edited config is kept by the first update, which records the player's copy as the
  // pack's; the next update finds it unchanged since and replaces it.
  for (const auto& [version, file_id, config, keep] :
       {std::tuple{"2.0", 12u, "c2", "player-edit"}, std::tuple{"3.0", 12u, "c3", "pack-c3"}}) {
    SCOPED_TRACE(version);
    args.zip_path = env.pack(version, file_id, config).string();
    auto updated = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(updated->version, version);
    EXPECT_EQ(content_of(dir / "mods/a-1.jar"), std::nullopt);
    EXPECT_EQ(content_of(dir / "mods/a-2.jar"), "a2");
    EXPECT_EQ(content_of(dir / "config/c.cfg"), config);
    EXPECT_EQ(content_of(dir / "config/keep.cfg"), keep);
    EXPECT_EQ(content_of(dir / "options.txt"), "player-opts");
    EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
    EXPECT_EQ(content_of(dir / "saves/w/level.dat"), "world");
    EXPECT_FALSE(fs::exists(dir / "overrides"));
  }
  auto manifest = packs::read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->contains("mods/a-2.jar"));
  EXPECT_TRUE(manifest->contains("config/c.cfg"));
  EXPECT_FALSE(manifest->contains("mods/mine.jar"));
  // The key went to the API only.
  for (const auto& r : env.cdn.requests()) EXPECT_EQ(r.header("x-api-key"), "");
}

// An update whose overrides folder is a folder the player fills: what lies there before the run,
// or what the strategy kept, is the player's and stays.
TEST(CurseForgeUpdate, AnOverridesFolderNamingThePlayersFolderLeavesThePlayersFiles) {
  struct Case {
    const char* name;
    const char* strategy;
    const char* overrides;
    const char* player_file;  // also the archive entry of the second version
  } cases[] = {
      {"saves, balanced", "balanced", "saves", "saves/New World/level.dat"},
      {"saves, overwrite", "overwrite", "saves", "saves/New World/level.dat"},
      {"mods, conservative", "conservative", "mods", "mods/mine.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurseForgeEnv env;
    env.file(11, "a-1.jar", "a1");
    fs::path dir = env.tmp / ".modpacks/pack/Inst";
    ImportZipArgs args = import_zip_args(env.pack("1.0", 11, "c1").string(), "Inst", "pack");
    auto v1 = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    vornic::fakes::write_file(dir / c.player_file, "player's");

    fs::path v2 = env.tmp / "2.0.zip";
    vornic::fakes::write_zip(v2, {{"manifest.json", env.manifest("2.0", 11, c.overrides)},
                                  {c.player_file, "pack's"},
                                  {std::string(c.overrides) + "/pack-only.txt", "pack"}});
    args.zip_path = v2.string();
    args.update_existing = true;
    args.update_strategy = c.strategy;
    auto updated = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(content_of(dir / c.player_file), "player's");
    EXPECT_EQ(content_of(dir / "mods/a-1.jar"), "a1");
  }
}

// The instance as tree_of sees it, the staging folder left out: a failed update leaves it for the
// next, which removes it before it starts.
std::map<std::string, std::string> instance_tree(const fs::path& dir) {
  return vornic::fakes::tree_of(dir, {std::string(vornic::core::kUpdateStagingName)});
}

// The file changes an update announces (UpdatePlacementSeam), in order.
struct AnnouncedSteps {
  std::mutex mutex;
  std::vector<std::pair<packs::UpdateStep, std::string>> steps;
  packs::UpdatePlacementSeam seam() {
    return [this](packs::UpdateStep step, const std::string& relative) {
      std::lock_guard lock(mutex);
      steps.emplace_back(step, relative);
    };
  }
};

// A second version whose manifest does not decode fails the update with the text a fresh install
// of that archive gives, under every strategy, before anything of the instance changes: no file
// placed or removed, no update record, the manifest as it was, no request made.
TEST(CurseForgeUpdate, AManifestThatDoesNotDecodeFailsBeforeAnythingChanges) {
  CurseForgeEnv env;
  env.file(11, "a-1.jar", "a1");
  const std::string whole = env.manifest("2.0", 11);
  struct Broken {
    const char* name;
    std::string manifest;
    const char* text;  // how the error begins
  } broken[] = {
      {"names a CurseForge pack but lacks \"minecraft\"",
       R"({"manifestType":"minecraftModpack","version":"2.0","files":[{"projectID":1,"fileID":11}]})",
       "解析 CurseForge manifest.json 失败: missing field `minecraft`"},
      {"cut off", whole.substr(0, whole.size() / 2), "解析 manifest.json 失败: "},
  };
  int n = 0;
  for (const Broken& b : broken) {
    fs::path v2 = env.tmp / fmt::format("broken-{}.zip", n);
    vornic::fakes::write_zip(v2, {{"manifest.json", b.manifest},
                                  {"overrides/config/c.cfg", "c2"},
                                  {"overrides/config/new.cfg", "new"},
                                  {"notes.txt", "beside the manifest"}});
    auto fresh = run_import_zip(import_zip_args(v2.string(), fmt::format("Fresh{}", n), "fresh"), env.services, env.events);
    ASSERT_FALSE(fresh) << b.name;
    for (const char* strategy : {"balanced", "conservative", "overwrite"}) {
      SCOPED_TRACE(fmt::format("{}, {}", b.name, strategy));
      const std::string instance = fmt::format("Inst{}", ++n);
      const fs::path dir = env.tmp / ".modpacks/pack" / instance;
      ImportZipArgs args = import_zip_args(env.pack("1.0", 11, "c1").string(), instance, "pack");
      auto v1 = run_import_zip(args, env.services, env.events);
      ASSERT_TRUE(v1) << v1.error();
      vornic::fakes::write_file(dir / "config/keep.cfg", "player-edit");
      const auto before = instance_tree(dir);
      const std::size_t requests_before = env.api.requests().size() + env.cdn.requests().size();
      AnnouncedSteps announced;
      env.services.before_update_placement = announced.seam();

      args.zip_path = v2.string();
      args.update_existing = true;
      args.update_strategy = strategy;
      auto updated = run_import_zip(args, env.services, env.events);
      env.services.before_update_placement = {};
      ASSERT_FALSE(updated);
      EXPECT_TRUE(updated.error().starts_with(b.text)) << updated.error();
      EXPECT_EQ(updated.error(), fresh.error());
      EXPECT_EQ(instance_tree(dir), before);
      EXPECT_TRUE(announced.steps.empty());
      EXPECT_EQ(env.api.requests().size() + env.cdn.requests().size(), requests_before);
    }
  }
}

// A download taken by the CurseForge route whose new archive carries no manifest fails as a fresh
// install of it does, before any of its files (nor a core archive's) is placed.
TEST(CurseForgeUpdate, ADownloadWithoutItsManifestFailsBeforeAnythingChanges) {
  CurseForgeEnv env;
  env.file(11, "a-1.jar", "a1");
  env.file(21, "pack-1.zip", vornic::fakes::read_file(env.pack("1.0", 11, "c1")));
  const fs::path bare = env.tmp / "bare.zip";
  vornic::fakes::write_zip(bare, {{"overrides/config/c.cfg", "c2"}, {"config/c.cfg", "c2"}, {"mods/b.jar", "b"}});
  const fs::path core = env.tmp / "core.zip";
  vornic::fakes::write_zip(core, {{"libraries/core.txt", "core"}, {"config/keep.cfg", "core's"}});
  env.cdn.route("/core.zip", FakeResponse(200, vornic::fakes::read_file(core)));
  int n = 0;
  for (bool with_core : {false, true}) {
    for (const char* strategy : {"balanced", "conservative", "overwrite"}) {
      SCOPED_TRACE(fmt::format("{}, core archive: {}", strategy, with_core));
      DownloadModpackArgs args;
      args.modpack_id = "pack";
      args.version_id = "1.0";
      args.version_label = "1.0";
      args.instance_name = fmt::format("Inst{}", ++n);
      args.archive_type = "curseforge";
      args.curseforge_mod_id = 1;
      args.curseforge_file_id = 21;
      auto v1 = run_modpack_install(args, env.services, env.events);
      ASSERT_TRUE(v1) << v1.error();
      const fs::path dir = env.tmp / ".modpacks/pack" / args.instance_name;
      const auto before = instance_tree(dir);

      env.file(22, "pack-2.zip", vornic::fakes::read_file(bare));
      args.version_id = "2.0";
      args.curseforge_file_id = 22;
      args.update_existing = true;
      args.update_strategy = strategy;
      if (with_core) args.core_download_url = env.cdn.url("/core.zip");
      auto updated = run_modpack_install(args, env.services, env.events);
      ASSERT_FALSE(updated);
      EXPECT_EQ(updated.error(), "CurseForge 整合包缺少 manifest.json");
      EXPECT_EQ(instance_tree(dir), before);
    }
  }
}

// The CurseForge route writes the overrides where they belong; the update never places the
// archive's own copy of the overrides folder, under any strategy or name of that folder, even
// where a later step would take the copy away again.
TEST(CurseForgeUpdate, TheArchivesOverridesCopyIsNeverPlaced) {
  struct Case {
    const char* strategy;
    const char* overrides;
  } cases[] = {
      {"balanced", "overrides"},
      {"conservative", "overrides"},
      {"overwrite", "overrides"},
      {"balanced", "pack-files"},
  };
  CurseForgeEnv env;
  env.file(11, "a-1.jar", "a1");
  env.file(12, "a-2.jar", "a2");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, \"{}\"", c.strategy, c.overrides));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.tmp / ".modpacks/pack" / instance;
    ImportZipArgs args = import_zip_args(env.pack("1.0", 11, "c1").string(), instance, "pack");
    auto v1 = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();

    const std::string prefix = std::string(c.overrides) + "/";
    fs::path v2 = env.tmp / fmt::format("2.0-{}.zip", n);
    vornic::fakes::write_zip(v2, {{"manifest.json", env.manifest("2.0", 12, c.overrides)},
                                  {prefix + "config/c.cfg", "c2"},
                                  {prefix + "config/new.cfg", "new"},
                                  {"notes.txt", "beside the manifest"}});
    AnnouncedSteps announced;
    env.services.before_update_placement = announced.seam();
    args.zip_path = v2.string();
    args.update_existing = true;
    args.update_strategy = c.strategy;
    auto updated = run_import_zip(args, env.services, env.events);
    env.services.before_update_placement = {};
    ASSERT_TRUE(updated) << updated.error();
    std::vector<std::string> written;
    for (const auto& [step, relative] : announced.steps) {
      if (step == packs::UpdateStep::Write) written.push_back(relative);
    }
    // The override lands at its place; the file beside the manifest is placed from the archive.
    EXPECT_NE(std::find(written.begin(), written.end(), "config/new.cfg"), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), "notes.txt"), written.end());
    for (const auto& relative : written) EXPECT_FALSE(relative.starts_with(prefix)) << relative;
    EXPECT_EQ(content_of(dir / "config/new.cfg"), "new");
    EXPECT_FALSE(fs::exists(dir / c.overrides));
  }
}

// The raw copy of the overrides folder goes only where the run's own extraction made it: empty
// folders of the player's on the paths of the archive's override entries stay, in the instance or
// behind the player's link there, whether the run installs or updates.
TEST(CurseForgeUpdate, OnlyTheFoldersTheRunExtractedAreRemoved) {
  struct Case {
    const char* name;
    bool update;
    bool linked;  // "overrides" is a link to the player's folder outside the instance
  } cases[] = {
      {"update, overrides a link to the player's folder", true, true},
      {"update, the player's empty folders in the instance", true, false},
      {"fresh install, the player's empty folders in the instance", false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurseForgeEnv env;
    env.file(11, "a-1.jar", "a1");
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.tmp / ".modpacks/pack" / instance;
    ImportZipArgs args = import_zip_args(env.pack("1.0", 11, "c1").string(), instance, "pack");
    if (c.update) {
      auto v1 = run_import_zip(args, env.services, env.events);
      ASSERT_TRUE(v1) << v1.error();
      args.zip_path = env.pack("2.0", 11, "c2").string();
      args.update_existing = true;
    }
    const fs::path players = c.linked ? env.tmp / "players" : dir / "overrides";
    fs::create_directories(players / "config");
    if (c.linked) ASSERT_TRUE(vornic::platform::create_symlink(players, dir / "overrides"));
    const auto before = tree_of(players);

    auto done = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(content_of(dir / "config/c.cfg"), c.update ? "c2" : "c1");
    EXPECT_EQ(tree_of(players), before);
    if (c.linked) EXPECT_TRUE(fs::is_symlink(dir / "overrides"));
  }
}

// A pack file whose download failed and whose path an override of the same run fills is no
// failure: the instance holds the override, and no record is left that a repair would act on by
// putting the download's bytes over it. Both routes, installed afresh or updated.
TEST(PackRoutes, AnOverrideOverAFailedDownloadLeavesNoFailure) {
  struct Case {
    const char* name;
    bool curseforge;
    bool update;
  } cases[] = {
      {".mrpack, fresh install", false, false},
      {".mrpack, update", false, true},
      {"CurseForge, fresh install", true, false},
      {"CurseForge, update", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurseForgeEnv env;
    env.file(11, "a-1.jar", "a1");
    env.file(13, "m.jar", "downloaded");
    env.cdn.route(packs::curseforge_cdn_url("", 13, "m.jar"), vornic::fakes::status_only(404));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.tmp / ".modpacks/pack" / instance;
    const fs::path pack = env.tmp / fmt::format("pack{}.zip", n);
    if (c.curseforge) {
      vornic::fakes::write_zip(pack, {{"manifest.json", env.manifest("2.0", 13)}, {"overrides/mods/m.jar", "override"}});
    } else {
      const std::string index = fmt::format(
          R"({{"formatVersion":1,"game":"minecraft","versionId":"2.0","dependencies":{{"minecraft":"1.20.1"}},)"
          R"("files":[{{"path":"mods/m.jar","hashes":{{"sha512":"{}"}},"downloads":["{}"],"fileSize":10}}]}})",
          sha512_hex("downloaded"), env.cdn.url("/files/m.jar"));
      vornic::fakes::write_zip(pack, {{"modrinth.index.json", index}, {"overrides/mods/m.jar", "override"}});
    }
    ImportZipArgs args = import_zip_args(pack.string(), instance, "pack");
    if (c.update) {
      auto v1 = run_import_zip(import_zip_args(env.pack("1.0", 11, "c1").string(), instance, "pack"), env.services,
                               env.events);
      ASSERT_TRUE(v1) << v1.error();
      args.update_existing = true;
    }
    auto done = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(content_of(dir / "mods/m.jar"), "override");
    EXPECT_TRUE(done->success);
    EXPECT_TRUE(done->partial_failures.empty());
    EXPECT_FALSE(fs::exists(packs::failure_record_path(dir)));
  }
}

}  // namespace
}  // namespace quenvar::modpacks
