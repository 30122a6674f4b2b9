#include "vornic-packs/update_merge.h"

#include <gtest/gtest.h>

#include "pack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/launch_metadata.h"
#include "vornic-packs/update_journal.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::merge_update;
using fakes::ScopedTempDir;
using fakes::ZipEntry;
using fakes::sha256_hex;

std::optional<std::string> content_of(const fs::path& p) {
  if (!fs::is_regular_file(p)) return std::nullopt;
  return fakes::read_file(p);
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  fakes::write_file(p, text);
}

void write_manifest(const fs::path& dir, const std::vector<InstalledFileInfo>& files) {
  ASSERT_TRUE(write_install_manifest(dir, InstallManifest{"v1", 1, files}));
}

// One instance holding every situation of an update at once: each file below is one row of the
// strategy table, checked under all three strategies.
TEST(UpdateMerge, DecidesEveryFileByTheStrategyTable) {
  using Opt = std::optional<std::string>;
  struct Row {
    const char* situation;
    std::string path;
    Opt on_disk;    // before the update
    Opt listed;     // content whose digest the old manifest lists
    Opt in_pack;    // content in the new version
    Opt balanced, conservative, overwrite;  // on disk afterwards
  } rows[] = {
      {"new, nothing at the target", "mods/new.jar", {}, {}, "new2", "new2", "new2", "new2"},
      {"new, an unlisted file at the target", "config/own.cfg", "player", {}, "pack2", "pack2", "player", "pack2"},
      {"listed, unchanged", "config/a.cfg", "a1", "a1", "a2", "a2", "a1", "a2"},
      {"listed, changed by the player", "config/b.cfg", "b-edit", "b1", "b2", "b-edit", "b-edit", "b2"},
      {"listed, deleted by the player", "mods/gone.jar", {}, "g1", "g2", {}, "g2", "g2"},
      {"listed, dropped, unchanged", "mods/old.jar", "o1", "o1", {}, {}, "o1", {}},
      {"listed, dropped, changed", "mods/old2.jar", "o2-edit", "o2", {}, "o2-edit", "o2-edit", {}},
      {"preserved root file", "options.txt", "player-opts", {}, "pack-opts", "player-opts", "player-opts", "player-opts"},
      {"preserved folder", "saves/World/level.dat", "world", "world", "pack-world", "world", "world", "world"},
      {"preserved in capitals", "SAVES/W2/level.dat", "w2", {}, "pack-w2", "w2", "w2", "w2"},
      {"never listed, not in the pack", "mods/mine.jar", "mine", {}, {}, "mine", "mine", "mine"},
      // An inner colon is part of a name: such a file is listed, judged and removed as any other.
      {"listed, unchanged, a colon in a folder", "config/server:25565/x.cfg", "s1", "s1", "s2", "s2", "s1", "s2"},
      {"listed, dropped, unchanged, a colon in its name", "config/g:h.cfg", "g1", "g1", {}, {}, "g1", {}},
  };
  for (auto strategy : {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Conservative,
                        ModpackUpdateStrategy::Overwrite}) {
    ScopedTempDir tmp;
    fs::path dir = tmp / "instance";
    fs::create_directories(dir);
    std::vector<InstalledFileInfo> listed;
    std::vector<ZipEntry> pack;
    for (const Row& r : rows) {
      if (r.on_disk) put(dir / r.path, *r.on_disk);
      if (r.listed) listed.push_back({r.path, sha256_hex(*r.listed)});
      if (r.in_pack) pack.push_back({r.path, *r.in_pack});
    }
    write_manifest(dir, listed);
    fakes::write_zip(tmp / "v2.zip", pack);

    auto changed = merge_update(tmp / "v2.zip", dir, "v2", strategy, 2);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_FALSE(fs::exists(dir / core::kUpdateStagingName));
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.situation) + " / strategy " + std::to_string(static_cast<int>(strategy)));
      const Opt& want = strategy == ModpackUpdateStrategy::Balanced       ? r.balanced
                        : strategy == ModpackUpdateStrategy::Conservative ? r.conservative
                                                                          : r.overwrite;
      EXPECT_EQ(content_of(dir / r.path), want);
    }
    // The new manifest lists the pack's files on disk, never the player's own paths.
    auto manifest = read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->contains("options.txt"));
    EXPECT_FALSE(manifest->contains("saves/World/level.dat"));
    EXPECT_FALSE(manifest->contains("mods/mine.jar"));
    EXPECT_TRUE(manifest->contains("mods/new.jar"));
    EXPECT_EQ(manifest->contains("config/b.cfg"), true);
  }
}

TEST(UpdateMerge, BalancedWithoutManifestReplacesAndRemovesNothing) {
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  put(dir / "config/a.cfg", "player");
  put(dir / "mods/mine.jar", "mine");
  fakes::write_zip(tmp / "v2.zip", {{"config/a.cfg", "pack"}});
  auto changed = merge_update(tmp / "v2.zip", dir, "v2", ModpackUpdateStrategy::Balanced, 2);
  ASSERT_TRUE(changed) << changed.error().message;
  EXPECT_EQ(*changed, 1u);
  EXPECT_EQ(content_of(dir / "config/a.cfg"), "pack");
  EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
}

// A manifest is written by whoever wrote the instance, a pack included: a listed path that
// leaves the instance must never be hashed or removed.
TEST(UpdateMerge, ManifestPathsOutsideTheInstanceAreIgnored) {
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  fs::create_directories(dir);
  put(tmp / "outside.txt", "keep me");
  put(tmp / "absolute.txt", "keep me too");
  write_manifest(dir, {{"../outside.txt", sha256_hex("keep me")},
                       {(tmp / "absolute.txt").string(), sha256_hex("keep me too")},
                       {"mods/..\\..\\outside.txt", sha256_hex("keep me")}});
  auto manifest = read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->empty());
  fakes::write_zip(tmp / "v2.zip", {{"mods/a.jar", "a"}});
  ASSERT_TRUE(merge_update(tmp / "v2.zip", dir, "v2", ModpackUpdateStrategy::Overwrite, 2));
  EXPECT_EQ(content_of(tmp / "outside.txt"), "keep me");
  EXPECT_EQ(content_of(tmp / "absolute.txt"), "keep me too");
}

// An install with a core archive merges it and then the pack's archive in one update: a path
// both ship ends with the pack's bytes, as a fresh install leaves it, under every strategy that
// places it, and is listed at them, so the next update judges it as the pack's.
TEST(UpdateMerge, APathOfTheCoreArchiveAndThePacksEndsWithThePacksBytes) {
  for (auto strategy : {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Conservative, ModpackUpdateStrategy::Overwrite}) {
    SCOPED_TRACE(static_cast<int>(strategy));
    ScopedTempDir tmp;
    const fs::path dir = tmp / "instance";
    put(dir / "config/both.cfg", "pack 1");
    write_manifest(dir, {{"config/both.cfg", sha256_hex("pack 1")}});
    for (int version = 2; version <= 3; ++version) {
      SCOPED_TRACE(version);
      const std::string v = std::to_string(version);
      fakes::write_zip(tmp / "core.zip", {{"config/both.cfg", "core " + v}});
      fakes::write_zip(tmp / "pack.zip", {{"config/both.cfg", "pack " + v}});
      UpdateMerge merge(dir, strategy);
      ASSERT_TRUE(fakes::merge_archive(merge, tmp / "core.zip"));
      ASSERT_TRUE(fakes::merge_archive(merge, tmp / "pack.zip"));
      ASSERT_TRUE(merge.finish(v, 2));
      const std::string want = strategy == ModpackUpdateStrategy::Conservative ? "pack 1" : "pack " + v;
      EXPECT_EQ(content_of(dir / "config/both.cfg"), want);
      auto manifest = read_install_manifest(dir);
      ASSERT_TRUE(manifest);
      EXPECT_EQ(manifest->at("config/both.cfg"), sha256_hex(want));
    }
  }
}

TEST(UpdateMerge, AFailedMergeRecordsWhatItReplacedAndTheNextUpdateClearsStaging) {
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  put(dir / "config/a.cfg", "a1");
  write_manifest(dir, {{"config/a.cfg", sha256_hex("a1")}});
  fakes::write_zip(tmp / "v2.zip", {{"config/a.cfg", "a2"}, {"config/b.cfg", "b2"}});
  // "config/b.cfg" cannot be written: a folder comes where the file should go, once the update
  // has judged its files and replaced the first.
  UpdateMerge merge(dir, ModpackUpdateStrategy::Balanced, [&](UpdateStep step, const std::string& relative) {
    if (step == UpdateStep::Write && relative == "config/b.cfg") fs::create_directories(dir / "config/b.cfg/inner");
  });
  auto failed = fakes::merge_archive(merge, tmp / "v2.zip");
  ASSERT_FALSE(failed);
  merge.record_partial("v2", 2);
  EXPECT_TRUE(failed.error().message.starts_with("复制更新文件失败 config/b.cfg: ")) << failed.error().message;
  EXPECT_TRUE(fs::exists(dir / core::kUpdateStagingName));
  // The replaced file is recorded at its new digest, so it still counts as the pack's.
  auto manifest = read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->at("config/a.cfg"), sha256_hex("a2"));

  fs::remove_all(dir / "config/b.cfg");
  fakes::write_zip(tmp / "v3.zip", {{"config/a.cfg", "a3"}, {"config/b.cfg", "b3"}});
  ASSERT_TRUE(merge_update(tmp / "v3.zip", dir, "v3", ModpackUpdateStrategy::Balanced, 3));
  EXPECT_EQ(content_of(dir / "config/a.cfg"), "a3");
  EXPECT_FALSE(fs::exists(dir / core::kUpdateStagingName));
}

// A folder at the place of a pack file goes only with everything in it, and a preserved folder
// inside ("journeymap/data/", the player's maps) is never entered: v2 ships "journeymap" as a
// file where v1's folder holds the pack's config and the player's maps. Balanced and overwrite
// refuse, naming the preserved folder, and remove nothing; conservative skips the file.
TEST(UpdateMerge, ClearingAFolderAtAPacksFilePlaceNeverEntersAPreservedFolder) {
  for (auto strategy : {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Conservative, ModpackUpdateStrategy::Overwrite}) {
    SCOPED_TRACE(static_cast<int>(strategy));
    ScopedTempDir tmp;
    const fs::path dir = tmp / "instance";
    put(dir / "journeymap/pack.cfg", "pack 1");
    put(dir / "journeymap/data/sp/World/map.dat", "the player's map");
    write_manifest(dir, {{"journeymap/pack.cfg", sha256_hex("pack 1")}});
    fakes::write_zip(tmp / "v2.zip", {{"journeymap", "pack 2"}, {"mods/a.jar", "a2"}});

    auto updated = merge_update(tmp / "v2.zip", dir, "v2", strategy, 2);
    if (strategy == ModpackUpdateStrategy::Conservative) {
      ASSERT_TRUE(updated) << updated.error().message;
      EXPECT_EQ(content_of(dir / "mods/a.jar"), "a2");
    } else {
      ASSERT_FALSE(updated);
      EXPECT_EQ(updated.error().message,
                "复制更新文件失败 journeymap: \"journeymap\" 处是目录: 其中 \"journeymap/data\" 是玩家保留的路径");
      EXPECT_EQ(content_of(dir / "mods/a.jar"), std::nullopt);
    }
    EXPECT_EQ(content_of(dir / "journeymap/pack.cfg"), "pack 1");
    EXPECT_EQ(content_of(dir / "journeymap/data/sp/World/map.dat"), "the player's map");
  }
}

// A download the update accepts counts as a change once its bytes are in place, written or found
// there: one that then fails is no change of the instance.
TEST(UpdateMerge, ADownloadCountsAsAChangeOnceItsBytesAreInPlace) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "failed");
    ScopedTempDir tmp;
    const fs::path dir = tmp / "instance";
    fs::create_directories(dir);
    write_manifest(dir, {});
    UpdateMerge merge(dir, ModpackUpdateStrategy::Balanced);
    ASSERT_TRUE(merge.prepare({fs::path("mods/x.jar")}));
    ASSERT_TRUE(merge.accepts_download("mods/x.jar"));
    if (in_place) {
      put(dir / "mods/x.jar", "x");
      merge.placed_download("mods/x.jar", "mods/x.jar");
    }
    auto changes = merge.finish("v2", 2);
    ASSERT_TRUE(changes) << changes.error().message;
    EXPECT_EQ(*changes, in_place ? 1u : 0u);
  }
}

// Staged files that still wait to be judged or placed keep the update from finishing: the
// manifest would list the new version without them.
TEST(UpdateMerge, AnUpdateDoesNotFinishWhileStagedFilesWait) {
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "judged, not placed" : "staged only");
    ScopedTempDir tmp;
    const fs::path dir = tmp / "instance";
    put(dir / "config/a.cfg", "a1");
    write_manifest(dir, {{"config/a.cfg", sha256_hex("a1")}});
    fakes::write_zip(tmp / "v2.zip", {{"config/a.cfg", "a2"}});
    UpdateMerge merge(dir, ModpackUpdateStrategy::Balanced);
    ASSERT_TRUE(merge.stage_archive(tmp / "v2.zip"));
    if (prepared) ASSERT_TRUE(merge.prepare_staged(std::nullopt));
    auto finished = merge.finish("v2", 2);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message, "仍有暂存的更新文件未放置");
    EXPECT_EQ(content_of(dir / "config/a.cfg"), "a1");
    auto manifest = read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->at("config/a.cfg"), sha256_hex("a1"));
  }
}

// A record an earlier release's killed update left notes no placements, so what stands at a path
// now is judged against what stood there alone: a path whose file changed since it was recorded
// cannot be told from the player's change and counts as one (listed at what stood there), so
// balanced keeps it and overwrite replaces or removes it; a path whose file is still what was
// recorded was never replaced and stays as the last manifest had it.
TEST(UpdateMerge, AnEarlierReleasesRecordCountsEveryChangeAsThePlayers) {
  using Opt = std::optional<std::string>;
  struct Row {
    const char* situation;
    std::string path;
    Opt listed;     // content whose digest the last manifest lists
    Opt recorded;   // content the record says stood there ("nothing" as none)
    Opt on_disk;    // now
    Opt in_pack;    // the next version
    Opt balanced, overwrite;  // on disk afterwards
  } rows[] = {
      {"placed where nothing stood, dropped now", "mods/p0-2.jar", {}, {}, "p0-2", {}, "p0-2", {}},
      {"placed over the player's file, dropped now", "config/mine.cfg", {}, "player", "pack2", {}, "pack2", {}},
      {"player's file recorded, never replaced", "config/own.cfg", {}, "player", "player", {}, "player", "player"},
      {"the old pack's file, never replaced", "mods/p1-1.jar", "p1-1", "p1-1", "p1-1", {}, {}, {}},
      {"placed over the old pack's file, in the pack again", "config/a.cfg", "a1", "a1", "a2", "a3", "a2", "a3"},
      {"placed, then deleted by the player", "mods/p2-2.jar", {}, {}, {}, "p2-3", "p2-3", "p2-3"},
  };
  for (auto strategy : {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Overwrite}) {
    ScopedTempDir tmp;
    fs::path dir = tmp / "instance";
    fs::create_directories(dir);
    std::vector<InstalledFileInfo> listed;
    std::vector<ZipEntry> pack;
    std::string record;
    for (const Row& r : rows) {
      if (r.on_disk) put(dir / r.path, *r.on_disk);
      if (r.listed) listed.push_back({r.path, sha256_hex(*r.listed)});
      if (r.in_pack) pack.push_back({r.path, *r.in_pack});
      nlohmann::json line{{"path", r.path}, {"sha256", r.recorded ? nlohmann::json(sha256_hex(*r.recorded)) : nlohmann::json()}};
      record += line.dump() + "\n";
    }
    write_manifest(dir, listed);
    fakes::write_file(dir / std::string(kUpdateJournalName), record);
    fakes::write_zip(tmp / "v3.zip", pack);

    ASSERT_TRUE(merge_update(tmp / "v3.zip", dir, "v3", strategy, 3));
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.situation) + (strategy == ModpackUpdateStrategy::Balanced ? ", balanced" : ", overwrite"));
      EXPECT_EQ(content_of(dir / r.path), strategy == ModpackUpdateStrategy::Balanced ? r.balanced : r.overwrite);
    }
    EXPECT_FALSE(fs::exists(dir / std::string(kUpdateJournalName))) << "the finished update drops the record";
  }
}

// The record is written before anything is placed: an update that fails part way has its record
// taken into the manifest and dropped; one that cannot write its record places nothing.
TEST(UpdateMerge, TheRecordPrecedesEveryPlacementAndAFailedUpdateDropsIt) {
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  put(dir / "config/a.cfg", "a1");
  write_manifest(dir, {{"config/a.cfg", sha256_hex("a1")}});
  fakes::write_zip(tmp / "v2.zip", {{"config/a.cfg", "a2"}, {"mods/b.jar", "b2"}});
  std::vector<std::optional<std::map<std::string, std::optional<std::string>>>> seen;
  {
    UpdateMerge merge(dir, ModpackUpdateStrategy::Balanced, [&](UpdateStep step, const std::string&) {
      // What a process killed here leaves on disk.
      if (step == UpdateStep::Write) seen.push_back(UpdateJournal(dir).before());
    });
    ASSERT_TRUE(fakes::merge_archive(merge, tmp / "v2.zip"));
    merge.record_partial("v2", 2);
  }
  const std::map<std::string, std::optional<std::string>> recorded{{"config/a.cfg", sha256_hex("a1")},
                                                                   {"mods/b.jar", std::nullopt}};
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& s : seen) EXPECT_EQ(s, recorded);
  EXPECT_FALSE(fs::exists(dir / std::string(kUpdateJournalName)));
  auto manifest = read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->at("config/a.cfg"), sha256_hex("a2"));
  EXPECT_EQ(manifest->at("mods/b.jar"), sha256_hex("b2"));

  // A folder where the record goes: nothing is placed.
  fs::create_directories(dir / std::string(kUpdateJournalName));
  fakes::write_zip(tmp / "v3.zip", {{"config/a.cfg", "a3"}});
  auto failed = merge_update(tmp / "v3.zip", dir, "v3", ModpackUpdateStrategy::Balanced, 3);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("写入更新记录失败: ")) << failed.error().message;
  EXPECT_EQ(content_of(dir / "config/a.cfg"), "a2");
}

// An update to a new loader version writes the new launch metadata; what the launcher itself
// wrote or copied for the old version goes, with the loader folder the launch installed for it,
// while a document the player put there (unmarked, or marked otherwise than true) stays.
TEST(UpdateMerge, ALoaderUpdateReplacesTheLaunchersDocumentsAndKeepsThePlayers) {
  const std::string placeholder(placeholder_jar_bytes());
  const std::string players = R"({"id": "neoforge-21.1.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
      "arguments": {"game": ["--fml.neoForgeVersion", "21.1.1", "--fml.mcVersion", "1.21.1"]}})";
  struct Row {
    std::string_view situation;
    std::string document;  // the old root document's name
    std::string text;
    std::string jar;      // what lies beside it
    std::string folder;   // the loader's folder under "versions"
    bool replaced;        // document and folder gone (the JAR too when it is the placeholder)
  };
  const Row rows[] = {
      {"the pack's launch metadata", "neoforge-21.1.1.json",
       LaunchMetadata{PackLoader::NeoForge, "21.1.1", "1.21.1"}.document_text(), placeholder, "neoforge-21.1.1", true},
      {"a Forge copy of another name", "pack.json",
       R"({"launcherGenerated": true, "launcherLoader": "forge", "launcherLoaderVersion": "47.2.0",
           "launcherMinecraftVersion": "1.20.1"})", "forge jar", "1.20.1-forge-47.2.0", true},
      {"the pack's Fabric metadata, the pack now on NeoForge", "fabric-1.20.1-0.15.7.json",
       LaunchMetadata{PackLoader::Fabric, "0.15.7", "1.20.1"}.document_text(), placeholder,
       "fabric-loader-0.15.7-1.20.1", true},
      {"a player's own document", "neoforge-21.1.1.json", players, "own jar", "neoforge-21.1.1", false},
      {"a document marked with the text true", "mine.json",
       R"({"launcherGenerated": "true", "launcherLoader": "neoforge", "launcherLoaderVersion": "21.1.1"})",
       placeholder, "neoforge-21.1.1", false},
  };
  for (auto strategy : {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Overwrite}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.situation) + (strategy == ModpackUpdateStrategy::Balanced ? ", balanced" : ", overwrite"));
      ScopedTempDir tmp;
      const fs::path dir = tmp / "instance";
      const std::string stem = row.document.substr(0, row.document.size() - 5);
      put(dir / row.document, row.text);
      put(dir / (stem + ".jar"), row.jar);
      put(dir / "versions" / row.folder / (row.folder + ".json"), "{}");
      UpdateMerge merge(dir, strategy);
      const auto before = merge.generated_documents();
      auto written = write_mrpack_launch_metadata(dir, {{"minecraft", "1.21.1"}, {"neoforge", "21.1.2"}});
      ASSERT_TRUE(written) << written.error().message;
      merge.remove_replaced_loader_versions(before);

      EXPECT_TRUE(fs::exists(dir / "neoforge-21.1.2.json"));
      EXPECT_EQ(fs::exists(dir / row.document), !row.replaced);
      EXPECT_EQ(fs::exists(dir / "versions" / row.folder), !row.replaced);
      EXPECT_EQ(fs::exists(dir / (stem + ".jar")), !row.replaced || row.jar != placeholder)
          << "a JAR that is not the placeholder is never the launcher's to remove";
    }
  }
}

TEST(UpdateStrategy, ParsesTrimmedTextInAnyCase) {
  struct Case {
    std::optional<std::string_view> text;
    ModpackUpdateStrategy want;
  } cases[] = {
      {std::nullopt, ModpackUpdateStrategy::Balanced},      {" Overwrite ", ModpackUpdateStrategy::Overwrite},
      {"CONSERVATIVE", ModpackUpdateStrategy::Conservative}, {"safe", ModpackUpdateStrategy::Balanced},
      {"", ModpackUpdateStrategy::Balanced},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_update_strategy(c.text), c.want) << c.text.value_or("(none)");
}

TEST(InstallManifest, RecordsPackFilesButNeitherPlayerNorLauncherState) {
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  put(dir / "mods/a.jar", "a");
  put(dir / ".quenvar-download-failures.json", "{}");
  put(dir / ".quenvar/dlc/x/state.json", "{}");
  put(dir / ".launcher-cache.install-ok", "ok");
  put(dir / "saves/w/level.dat", "w");
  fs::create_symlink(tmp / "elsewhere", dir / "link");
  auto n = record_install_manifest(dir, "v1", 5);
  ASSERT_TRUE(n) << n.error().message;
  auto manifest = read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  std::map<std::string, std::string> want{{"mods/a.jar", sha256_hex("a")}, {".launcher-cache.install-ok", sha256_hex("ok")}};
  EXPECT_EQ(*manifest, want);
}

TEST(InstallManifest, MalformedManifestCountsAsAbsent) {
  const char* texts[] = {
      R"({"version":"v","installed_at":-1,"files":[]})",
      R"({"version":"v","installed_at":1.5,"files":[]})",
      R"({"version":"v","files":[]})",
      "not json",
  };
  for (const char* text : texts) {
    ScopedTempDir tmp;
    fakes::write_file(tmp / std::string(core::kInstallManifestName), text);
    EXPECT_FALSE(read_install_manifest(tmp.path())) << text;
  }
}

}  // namespace
}  // namespace vornic::packs
