#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pack_versions.h"
#include "platform/filesystem.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/repair.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_journal.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;


// Runs the update in a child process that is killed (SIGKILL) at `step` of `relative`; yields
// whether it died that way.
::testing::AssertionResult update_killed_at(PackVersionsEnv& env, const ImportZipArgs& args, packs::UpdateStep step,
                                            const std::string& relative) {
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    env.services.before_update_placement = [&](packs::UpdateStep at, const std::string& placed) {
      if (at == step && placed == relative) ::raise(SIGKILL);
    };
    auto updated = run_import_zip(args, env.services, env.events);
    ::_exit(updated ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the update was not killed; exit status " << status;
}

// Runs the update in a child process that is killed just before the update writes `killed_before`.
::testing::AssertionResult update_killed_before(PackVersionsEnv& env, const ImportZipArgs& args,
                                                const std::string& killed_before) {
  return update_killed_at(env, args, packs::UpdateStep::Write, killed_before);
}

// An update killed part way leaves its files recorded: the next update, by every route and under
// "balanced" and "overwrite", takes away what the killed one placed (the pack then has v3's mods
// alone) and keeps the player's mod and save. A player's file the killed update had recorded
// but not yet replaced stays the player's. One test per route, so they run side by side.
void expect_the_next_update_takes_away_what_the_killed_one_placed(PackRoute route) {
  struct Case {
    const char* name;
    PackRoute route;
    const char* strategy;
    const char* killed_before;
    std::size_t v2_mods_in_place;  // after the kill
    bool players_config_stays;     // "config/shared.cfg", which v2 ships and v3 does not
  } cases[] = {
      // The plain pack's files go in name order: the configs, then the mods.
      {"plain ZIP, balanced, killed among the mods", PackRoute::PlainZip, "balanced", "mods/p3-2.jar", 3, false},
      {"plain ZIP, overwrite, killed among the mods", PackRoute::PlainZip, "overwrite", "mods/p3-2.jar", 3, false},
      {"plain ZIP, balanced, killed before the player's file", PackRoute::PlainZip, "balanced", "config/shared.cfg", 0, true},
      {"plain ZIP, overwrite, killed before the player's file", PackRoute::PlainZip, "overwrite", "config/shared.cfg", 0, true},
      // Modrinth and CurseForge packs download their mods first, then write their overrides.
      {".mrpack, balanced, killed at the overrides", PackRoute::Modrinth, "balanced", "config/pack.cfg", 6, true},
      {".mrpack, overwrite, killed at the overrides", PackRoute::Modrinth, "overwrite", "config/pack.cfg", 6, true},
      {".mrpack, balanced, killed before the player's file", PackRoute::Modrinth, "balanced", "config/shared.cfg", 6, true},
      {".mrpack, overwrite, killed before the player's file", PackRoute::Modrinth, "overwrite", "config/shared.cfg", 6, true},
      {"CurseForge, balanced, killed at the overrides", PackRoute::CurseForge, "balanced", "config/pack.cfg", 6, true},
      {"CurseForge, overwrite, killed at the overrides", PackRoute::CurseForge, "overwrite", "config/pack.cfg", 6, true},
      {"CurseForge, balanced, killed before the player's file", PackRoute::CurseForge, "balanced", "config/shared.cfg", 6, true},
      {"CurseForge, overwrite, killed before the player's file", PackRoute::CurseForge, "overwrite", "config/shared.cfg", 6,
       true},
  };
  PackVersionsEnv env;
  int n = 0;
  for (const Case& c : cases) {
    if (c.route != route) continue;
    SCOPED_TRACE(c.name);
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    auto v1 = run_import_zip(import_zip_args(env.pack(c.route, 1, {}).string(), instance, "pack"), env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    fs::create_directories(dir / "saves/World");
    write_file(dir / "saves/World/level.dat", "world");
    write_file(dir / "mods/mine.jar", "mine");
    write_file(dir / "config/shared.cfg", "player's shared");

    ASSERT_TRUE(update_killed_before(env, PackVersionsEnv::update_args(env.pack(c.route, 2, {.shared = true}), instance, c.strategy), c.killed_before));
    std::size_t v2_mods = 0;
    for (int i = 0; i < 6; ++i) v2_mods += fs::exists(dir / "mods" / PackVersionsEnv::jar(i, 2)) ? 1 : 0;
    ASSERT_EQ(v2_mods, c.v2_mods_in_place) << "the kill came elsewhere than planned";
    EXPECT_TRUE(fs::exists(dir / packs::kUpdateJournalName));

    auto v3 = run_import_zip(PackVersionsEnv::update_args(env.pack(c.route, 3, {}), instance, c.strategy), env.services, env.events);
    ASSERT_TRUE(v3) << v3.error();
    std::vector<std::string> want{"mine.jar"};
    for (int i = 0; i < 6; ++i) want.push_back(PackVersionsEnv::jar(i, 3));
    EXPECT_EQ(env.mods(instance), want);
    EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
    EXPECT_EQ(content_of(dir / "saves/World/level.dat"), "world");
    EXPECT_EQ(content_of(dir / "config/pack.cfg"), "pack cfg 3");
    EXPECT_EQ(content_of(dir / "config/shared.cfg"),
              c.players_config_stays ? std::optional<std::string>("player's shared") : std::nullopt);
    // The copy of a CurseForge overrides folder goes too (the folders the killed run made may stay).
    if (fs::exists(dir / "overrides")) {
      for (const auto& e : fs::recursive_directory_iterator(dir / "overrides")) EXPECT_TRUE(e.is_directory()) << e.path();
    }
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName)) << "the finished update drops the record";
    auto manifest = packs::read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->contains("config/shared.cfg"));
    EXPECT_FALSE(manifest->contains("mods/mine.jar"));
  }
}

// A balanced v2 update, killed at one of its file changes (or run whole), and then the player's
// own changes: it rewrites "config/shared.cfg" (shipped by v2 and v3) and "config/only-2.cfg"
// (shipped by v2 alone). The next update, balanced, keeps both, as it does after v2 unkilled; a
// pack file v2 was replacing ("mods/b.jar") is v3's afterwards, and a pack file the player
// deleted before v2 stays deleted through every later update. One test per route.
void expect_the_players_changes_after_a_killed_update_are_kept(PackRoute route) {
  using Step = packs::UpdateStep;
  struct Case {
    const char* name;
    std::optional<Step> step;  // where v2 is killed; none: v2 runs whole
    std::string relative;
    bool player_deletes_b = false;  // "mods/b.jar", before v2
  } cases[] = {
      {"not killed", std::nullopt, ""},
      {"not killed, the player deleted a mod before", std::nullopt, "", true},
      {"killed before writing only-2.cfg", Step::Write, "config/only-2.cfg"},
      {"killed with only-2.cfg's bytes waiting to be renamed", Step::Rename, "config/only-2.cfg"},
      {"killed before writing shared.cfg", Step::Write, "config/shared.cfg"},
      {"killed with shared.cfg's bytes waiting to be renamed", Step::Rename, "config/shared.cfg"},
      {"killed with the new b.jar waiting to replace the old", Step::Rename, "mods/b.jar"},
      {"killed before writing the manifest", Step::Finish, std::string(vornic::core::kInstallManifestName)},
      {"killed before removing the record", Step::Finish, std::string(packs::kUpdateJournalName)},
  };
  PackVersionsEnv env;
  const fs::path v1_pack = env.pack(route, 1, {.shared = true, .common = true});
  const fs::path v2_pack = env.pack(route, 2, {.shared = true, .only_2 = true, .common = true});
  const fs::path v3_pack = env.pack(route, 3, {.shared = true, .common = true});
  // Every case starts from a copy of one v1 install.
  auto v1 = run_import_zip(import_zip_args(v1_pack.string(), "V1", "pack"), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    fs::copy(env.dir("V1"), dir, fs::copy_options::recursive);
    write_file(dir / "mods/mine.jar", "mine");
    if (c.player_deletes_b) fs::remove(dir / "mods/b.jar");

    const auto v2_args = PackVersionsEnv::update_args(v2_pack, instance, "balanced");
    if (c.step) {
      ASSERT_TRUE(update_killed_at(env, v2_args, *c.step, c.relative));
    } else {
      auto v2 = run_import_zip(v2_args, env.services, env.events);
      ASSERT_TRUE(v2) << v2.error();
    }
    write_file(dir / "config/shared.cfg", "player's shared");
    write_file(dir / "config/only-2.cfg", "player's only-2");

    auto v3 = run_import_zip(PackVersionsEnv::update_args(v3_pack, instance, "balanced"), env.services, env.events);
    ASSERT_TRUE(v3) << v3.error();
    EXPECT_EQ(content_of(dir / "config/shared.cfg"), "player's shared");
    EXPECT_EQ(content_of(dir / "config/only-2.cfg"), "player's only-2");
    EXPECT_EQ(content_of(dir / "config/pack.cfg"), "pack cfg 3");
    EXPECT_EQ(content_of(dir / "mods/b.jar"), c.player_deletes_b ? std::nullopt : std::optional<std::string>("b 3"));
    std::vector<std::string> want{"mine.jar"};
    for (int i = 0; i < 6; ++i) want.push_back(PackVersionsEnv::jar(i, 3));
    if (!c.player_deletes_b) want.push_back("b.jar");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(env.mods(instance), want);
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName));
    auto manifest = packs::read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->contains("mods/b.jar")) << "a deleted pack file stays listed, so it stays deleted";
  }
}

// v1 ships "mods/x.jar" and "config/x.cfg" on the route's first loader, after which a launch
// installed that loader into "versions/"; v2 drops both files and moves to another loader; v3
// ships both files again. v1 also ships "config/alone/a/only.cfg", alone in its folders, which
// v2 drops first. v2 is killed at one of its removals or as it ends (or runs whole), and
// v3 then finishes what v2 began: it places both files as new (the conservative update, which
// never removes, keeps v1's), the old loader's folder goes, the folders the dropped file leaves
// empty go (where v2 was killed after its removal too), and nothing is left listed for a file
// that is not there. A file the player put at a removed path afterwards is unlisted, as after v2
// unkilled: v3, which ships it, replaces it unless conservative; v2 run again leaves it alone,
// and removes a dropped file that still holds the pack's bytes. A conservative v3 after a killed
// balanced v2 removes the folders v2's removals left empty too, and keeps the files v2 had not yet
// removed. One test per route; the plain ZIP writes no launch document.
void expect_a_killed_update_that_removed_files_is_finished(PackRoute route) {
  using Step = packs::UpdateStep;
  const bool launch_document = route != PackRoute::PlainZip;
  const std::string old_loader_folder =
      route == PackRoute::CurseForge ? "versions/1.20.1-forge-47.2.0" : "versions/fabric-loader-0.15.0-1.20.1";
  const std::string new_document = route == PackRoute::CurseForge ? "forge-1.20.1-47.3.0.json" : "fabric-1.20.1-0.16.0.json";
  struct Case {
    const char* strategy;
    std::optional<Step> step;  // where v2 is killed; none: v2 runs whole
    std::string relative;
    bool players_cfg = false;  // the player writes "config/x.cfg" after v2
    bool v2_again = false;     // the next update is v2 run again, not v3
    const char* next = nullptr;  // the next update's strategy, where it is not v2's
  };
  std::vector<Case> cases;
  for (const char* strategy : {"balanced", "overwrite", "conservative"}) {
    const bool removes = std::string_view(strategy) != "conservative";
    cases.push_back({strategy, std::nullopt, ""});
    if (removes) {
      // Removals go in path order: "config/alone/a/only.cfg", "config/x.cfg", then "mods/x.jar".
      cases.push_back({strategy, Step::Remove, "config/x.cfg"});
      cases.push_back({strategy, Step::Remove, "mods/x.jar"});
    }
    if (launch_document) cases.push_back({strategy, Step::Remove, old_loader_folder});
    cases.push_back({strategy, Step::Finish, std::string(vornic::core::kInstallManifestName)});
    cases.push_back({strategy, Step::Finish, std::string(vornic::core::kInstallManifestName), true});
    cases.push_back({strategy, Step::Finish, std::string(packs::kUpdateJournalName)});
  }
  cases.push_back({"overwrite", Step::Remove, "mods/x.jar", true, true});
  cases.push_back({"balanced", Step::Remove, "config/x.cfg", false, true});
  cases.push_back({"balanced", Step::Remove, "config/x.cfg", false, false, "conservative"});
  PackVersionsEnv env;
  const std::string new_loader = route == PackRoute::CurseForge ? "47.3.0" : "0.16.0";
  const fs::path v1_pack = env.pack(route, 1, {.x = true, .more = {"config/alone/a/only.cfg"}});
  const fs::path v2_pack = env.pack(route, 2, {.loader = new_loader});
  const fs::path v3_pack = env.pack(route, 3, {.x = true, .loader = new_loader});
  auto v1 = run_import_zip(import_zip_args(v1_pack.string(), "V1", "pack"), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  if (launch_document) {
    fs::create_directories(env.dir("V1") / old_loader_folder);
    write_file(env.dir("V1") / old_loader_folder / "loader.json", "{}");
  }
  int n = 0;
  for (const Case& c : cases) {
    const char* step = !c.step                                                                     ? "not killed"
                       : *c.step == Step::Remove || c.relative == packs::kUpdateJournalName ? "killed before removing"
                                                                                           : "killed before writing";
    SCOPED_TRACE(fmt::format("{}, {} {}{}{}{}", c.strategy, step, c.relative, c.players_cfg ? ", the player's x.cfg after" : "",
                             c.v2_again ? ", v2 again" : "", c.next ? fmt::format(", then {}", c.next) : ""));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    fs::copy(env.dir("V1"), dir, fs::copy_options::recursive);

    const auto v2_args = PackVersionsEnv::update_args(v2_pack, instance, c.strategy);
    if (c.step) {
      ASSERT_TRUE(update_killed_at(env, v2_args, *c.step, c.relative));
    } else {
      auto v2 = run_import_zip(v2_args, env.services, env.events);
      ASSERT_TRUE(v2) << v2.error();
    }
    if (c.players_cfg) write_file(dir / "config/x.cfg", "player's x");

    const char* next_strategy = c.next != nullptr ? c.next : c.strategy;
    auto next = run_import_zip(PackVersionsEnv::update_args(c.v2_again ? v2_pack : v3_pack, instance, next_strategy),
                               env.services, env.events);
    ASSERT_TRUE(next) << next.error();
    const bool conservative = std::string_view(next_strategy) == "conservative";
    EXPECT_EQ(fs::exists(dir / "config/alone"), std::string_view(c.strategy) == "conservative")
        << "the folders a dropped file leaves empty go";
    if (c.v2_again) {
      EXPECT_EQ(content_of(dir / "mods/x.jar"), std::nullopt);
      EXPECT_EQ(content_of(dir / "config/x.cfg"), c.players_cfg ? std::optional<std::string>("player's x") : std::nullopt);
      auto manifest = packs::read_install_manifest(dir);
      ASSERT_TRUE(manifest);
      EXPECT_FALSE(manifest->contains("config/x.cfg"));
      EXPECT_FALSE(manifest->contains("mods/x.jar"));
      continue;
    }
    EXPECT_EQ(content_of(dir / "mods/x.jar"), conservative ? "x 1" : "x 3");
    EXPECT_EQ(content_of(dir / "config/x.cfg"), c.players_cfg && conservative ? "player's x" : conservative ? "x cfg 1" : "x cfg 3");
    if (launch_document) {
      EXPECT_FALSE(fs::exists(dir / old_loader_folder)) << "the replaced loader's folder goes";
      EXPECT_TRUE(fs::exists(dir / new_document));
    }
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName));
    auto manifest = packs::read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    for (const char* listed : {"mods/x.jar", "config/x.cfg"}) {
      ASSERT_TRUE(manifest->contains(listed)) << listed;
      EXPECT_EQ(manifest->at(listed), sha256_hex(*content_of(dir / listed))) << listed;
    }
  }
}

// A path the pack ships as a file ("config/deep/x") in one version and as a folder
// ("config/deep/x/a/b.cfg") in the next, or the other way, under every strategy, with nothing of
// the player's in the way, with the player's edit of the pack's file in the way, with a file of
// the player's own in the folder, and with "config/deep" moved elsewhere by the player and linked
// back; each version also written as `zip -r` writes it, with an entry for each folder. What the
// strategy would remove goes first and the update completes, and turns back again; what must
// stay stops it before anything is placed or downloaded, with the route's text naming what is in
// the way and why, and leaves the instance, its manifest and the downloads as they were;
// "conservative" skips the file, says so, and completes. A kill at a removal or write of such an
// update is finished by the next as unkilled. One test per route.
void expect_a_path_that_changes_shape_updates(PackRoute route) {
  using Shape = PackVersionsEnv::Shape;
  using Step = packs::UpdateStep;
  enum class Player { Nothing, EditsThePacksFile, AddsAFile, LinksTheFolder };
  struct Case {
    Shape from, to;
    const char* strategy;
    Player player;
    bool folder_entries = false;
    std::optional<Step> step = std::nullopt;  // where the update is first killed
    std::string relative = "";
  };
  std::vector<Case> cases;
  for (bool folder_entries : {false, true}) {
    for (const char* strategy : {"conservative", "balanced", "overwrite"}) {
      for (Player player : {Player::Nothing, Player::EditsThePacksFile, Player::LinksTheFolder}) {
        cases.push_back({Shape::File, Shape::Folder, strategy, player, folder_entries});
      }
      for (Player player : {Player::Nothing, Player::EditsThePacksFile, Player::AddsAFile, Player::LinksTheFolder}) {
        cases.push_back({Shape::Folder, Shape::File, strategy, player, folder_entries});
      }
    }
  }
  cases.push_back({Shape::File, Shape::Folder, "balanced", Player::Nothing, false, Step::Remove, PackVersionsEnv::kShapeFile});
  cases.push_back({Shape::Folder, Shape::File, "overwrite", Player::EditsThePacksFile, false, Step::Remove,
                   PackVersionsEnv::kShapeFolderFile});
  cases.push_back({Shape::Folder, Shape::File, "balanced", Player::Nothing, true, Step::Write, PackVersionsEnv::kShapeFile});

  // The route's texts for a file on the way and for a folder at the place.
  const std::string on_the_way_text = route == PackRoute::PlainZip   ? "创建目录失败: "
                                      : route == PackRoute::Modrinth ? "创建覆盖目录失败: "
                                                                     : "创建 overrides 目标父目录失败 ";
  const std::string at_the_place_text = route == PackRoute::PlainZip   ? "复制更新文件失败 config/deep/x: "
                                        : route == PackRoute::Modrinth ? "创建覆盖文件失败: "
                                                                       : "复制 overrides 文件失败 overrides/config/deep/x -> ";
  PackVersionsEnv env;
  std::map<std::pair<Shape, bool>, fs::path> packs_of, packs_again;
  for (bool entries : {false, true}) {
    for (auto [shape, version] : {std::pair{Shape::File, 1}, std::pair{Shape::Folder, 2}}) {
      packs_of[{shape, entries}] = env.pack(route, version, {.shape = shape, .folder_entries = entries});
      packs_again[{shape, entries}] = env.pack(route, 3, {.shape = shape, .folder_entries = entries});
      const std::string instance = fmt::format("From{}{}", static_cast<int>(shape), entries);
      auto v = run_import_zip(import_zip_args(packs_of[{shape, entries}].string(), instance, "pack"), env.services, env.events);
      ASSERT_TRUE(v) << v.error();
    }
  }
  int n = 0;
  for (const Case& c : cases) {
    const bool to_folder = c.to == Shape::Folder;
    SCOPED_TRACE(fmt::format("{}, {}, player {}{}{}{}", to_folder ? "file to folder" : "folder to file", c.strategy,
                             static_cast<int>(c.player), c.folder_entries ? ", with folder entries" : "",
                             c.step ? ", killed at " : "", c.relative));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    fs::copy(env.dir(fmt::format("From{}{}", static_cast<int>(c.from), c.folder_entries)), dir, fs::copy_options::recursive);
    const fs::path old_file = dir / (to_folder ? PackVersionsEnv::kShapeFile : PackVersionsEnv::kShapeFolderFile);
    const bool linked = c.player == Player::LinksTheFolder;
    const fs::path outside = env.tmp / fmt::format("players-deep-{}", n);
    if (c.player == Player::EditsThePacksFile) write_file(old_file, "player's edit");
    if (c.player == Player::AddsAFile) write_file(dir / "config/deep/x/mine.cfg", "player's own");
    if (linked) {
      fs::rename(dir / "config/deep", outside);
      fs::create_directory_symlink(outside, dir / "config/deep");
    }
    const auto outside_before = tree_of(outside);
    const std::string in_the_way = linked ? "\"config/deep\"" : "\"config/deep/x\"";
    const auto manifest_before = content_of(dir / vornic::core::kInstallManifestName);
    const std::size_t downloads_before = env.cdn.requests().size();
    std::vector<std::string> logged;
    env.services.log = [&](std::string_view line) { logged.emplace_back(line); };

    const std::string strategy = c.strategy;
    const auto args = PackVersionsEnv::update_args(packs_of[{c.to, c.folder_entries}], instance, strategy);
    if (c.step) ASSERT_TRUE(update_killed_at(env, args, *c.step, c.relative));
    auto updated = run_import_zip(args, env.services, env.events);
    env.services.log = {};
    const bool must_stay =
        linked || c.player == Player::AddsAFile || (c.player == Player::EditsThePacksFile && strategy == "balanced");
    if (strategy == "conservative") {
      ASSERT_TRUE(updated) << updated.error();
      EXPECT_EQ(content_of(old_file), c.player == Player::EditsThePacksFile ? std::optional<std::string>("player's edit")
                                                                             : to_folder ? "x file 1" : "x folder 2");
      EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                              [&](const std::string& line) { return line.find(in_the_way) != std::string::npos; }),
                1);
    } else if (must_stay) {
      ASSERT_FALSE(updated);
      const std::string& text = updated.error();
      EXPECT_TRUE(text.starts_with(to_folder || linked ? on_the_way_text : at_the_place_text)) << text;
      EXPECT_NE(text.find(in_the_way), std::string::npos) << text;
      const char* why = linked                           ? "是链接或特殊文件"
                        : c.player == Player::AddsAFile ? "不是整合包列出的文件"
                                                        : "是玩家改动过的文件";
      EXPECT_NE(text.find(why), std::string::npos) << text;
      // Nothing placed, removed, downloaded or listed.
      EXPECT_EQ(content_of(old_file), c.player == Player::EditsThePacksFile ? std::optional<std::string>("player's edit")
                                                                             : to_folder ? "x file 1" : "x folder 2");
      EXPECT_EQ(content_of(dir / vornic::core::kInstallManifestName), manifest_before);
      EXPECT_EQ(env.cdn.requests().size(), downloads_before);
      const int version = to_folder ? 1 : 2;
      EXPECT_EQ(content_of(dir / "config/pack.cfg"), fmt::format("pack cfg {}", version));
      EXPECT_TRUE(fs::exists(dir / "mods" / PackVersionsEnv::jar(0, version)));
      if (c.player == Player::AddsAFile) EXPECT_EQ(content_of(dir / "config/deep/x/mine.cfg"), "player's own");
    } else {
      ASSERT_TRUE(updated) << updated.error();
      const fs::path new_file = dir / (to_folder ? PackVersionsEnv::kShapeFolderFile : PackVersionsEnv::kShapeFile);
      EXPECT_EQ(content_of(new_file), to_folder ? "x folder 2" : "x file 1");
      auto manifest = packs::read_install_manifest(dir);
      ASSERT_TRUE(manifest);
      EXPECT_TRUE(manifest->contains(to_folder ? PackVersionsEnv::kShapeFolderFile : PackVersionsEnv::kShapeFile));
      EXPECT_FALSE(manifest->contains(to_folder ? PackVersionsEnv::kShapeFile : PackVersionsEnv::kShapeFolderFile));
      // And back again.
      auto back = run_import_zip(PackVersionsEnv::update_args(packs_again[{c.from, c.folder_entries}], instance, strategy),
                                 env.services, env.events);
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ(content_of(old_file), to_folder ? "x file 3" : "x folder 3");
      EXPECT_FALSE(fs::is_regular_file(new_file));
    }
    if (linked) {
      EXPECT_TRUE(vornic::platform::is_symlink(dir / "config/deep")) << "the link stays";
      EXPECT_EQ(tree_of(outside), outside_before) << "nothing behind the link changes";
    }
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName));
    EXPECT_FALSE(fs::exists(dir / "overrides")) << "nothing of the archive is left in the instance";
    if (auto manifest = packs::read_install_manifest(dir)) {
      for (const auto& [path, digest] : *manifest) EXPECT_FALSE(path.starts_with("overrides/")) << path;
    }
  }
}

// A version that ships a file and another file below it (where the first would need to be a
// folder) cannot be placed whole, whether both are override files or one is a download: under
// every strategy its update fails before anything is placed, removed or downloaded, naming both
// paths, and leaves the instance and its manifest as they were. One test per route.
void expect_a_file_below_a_file_fails_before_anything_changes(PackRoute route) {
  struct Case {
    std::vector<std::string> more;  // what v2 ships besides the usual files
    std::string above, below;       // the pair named
    bool in_the_archive;            // both: a CurseForge update, which extracts its archive whole
                                    // before its overrides are read, names the archive's entries
  };
  const Case shapes[] = {
      {{"config/clash", "config/clash/inner.cfg"}, "config/clash", "config/clash/inner.cfg", true},
      {{"mods/p0-2.jar/inner.cfg"}, "mods/p0-2.jar", "mods/p0-2.jar/inner.cfg", false},  // below one of v2's mods
  };
  PackVersionsEnv env;
  auto v1 = run_import_zip(import_zip_args(env.pack(route, 1, {}).string(), "V1", "pack"), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  int n = 0;
  for (const Case& shape : shapes) {
    const fs::path v2_pack = env.pack(route, 2, {.more = shape.more});
    for (const char* strategy : {"conservative", "balanced", "overwrite"}) {
      SCOPED_TRACE(fmt::format("{} below {}", strategy, shape.above));
      const std::string instance = fmt::format("Inst{}", ++n);
      const fs::path dir = env.dir(instance);
      fs::copy(env.dir("V1"), dir, fs::copy_options::recursive);
      const auto before = tree_of(dir);
      const std::size_t downloads_before = env.cdn.requests().size();
      auto updated = run_import_zip(PackVersionsEnv::update_args(v2_pack, instance, strategy), env.services, env.events);
      ASSERT_FALSE(updated);
      const std::string entry = route == PackRoute::CurseForge && shape.in_the_archive ? "overrides/" : "";
      EXPECT_NE(updated.error().find(fmt::format("\"{}{}\" 挡在 \"{}{}\" 的路径上: 它是新版本仍包含的文件", entry,
                                                 shape.above, entry, shape.below)),
                std::string::npos)
          << updated.error();
      EXPECT_EQ(tree_of(dir, {std::string(vornic::core::kUpdateStagingName)}), before);
      EXPECT_EQ(env.cdn.requests().size(), downloads_before);
    }
  }
}

TEST(KilledUpdate, PlainZipAFileBelowAFileFailsBeforeAnythingChanges) {
  expect_a_file_below_a_file_fails_before_anything_changes(PackRoute::PlainZip);
}

TEST(KilledUpdate, ModrinthAFileBelowAFileFailsBeforeAnythingChanges) {
  expect_a_file_below_a_file_fails_before_anything_changes(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeAFileBelowAFileFailsBeforeAnythingChanges) {
  expect_a_file_below_a_file_fails_before_anything_changes(PackRoute::CurseForge);
}

TEST(KilledUpdate, PlainZipAPathThatChangesShapeUpdates) { expect_a_path_that_changes_shape_updates(PackRoute::PlainZip); }

TEST(KilledUpdate, ModrinthAPathThatChangesShapeUpdates) { expect_a_path_that_changes_shape_updates(PackRoute::Modrinth); }

TEST(KilledUpdate, CurseForgeAPathThatChangesShapeUpdates) {
  expect_a_path_that_changes_shape_updates(PackRoute::CurseForge);
}

// What lies behind a link the player made in the instance is the player's: an update, balanced
// or overwrite, removes no dropped file, no emptied folder and no replaced loader's folder through
// one (a dropped file behind it stays, unlisted, named in the log), and never replaces a link at
// a file's place: balanced leaves one at a listed path as the player's, an update that would
// replace it refuses before anything changes, and conservative keeps it. Nothing outside the
// instance changes and every link stays. One test per route.
void expect_an_update_never_reaches_through_a_link(PackRoute route) {
  enum class Link { AboveADroppedFile, AtAListedFilesPlace, AtANewFilesPlace, VersionsFolder };
  struct Case {
    Link link;
    const char* strategy;
    bool variant;  // above a dropped file: the player edited it; at a file's place: it links to a folder
  };
  std::vector<Case> cases;
  for (const char* strategy : {"balanced", "overwrite"}) {
    for (bool variant : {false, true}) {
      cases.push_back({Link::AboveADroppedFile, strategy, variant});
      cases.push_back({Link::AtAListedFilesPlace, strategy, variant});
      cases.push_back({Link::AtANewFilesPlace, strategy, variant});
    }
    if (route != PackRoute::PlainZip) cases.push_back({Link::VersionsFolder, strategy, false});
  }
  for (bool variant : {false, true}) {
    cases.push_back({Link::AtAListedFilesPlace, "conservative", variant});
    cases.push_back({Link::AtANewFilesPlace, "conservative", variant});
  }
  const std::string at_the_place_text = route == PackRoute::PlainZip   ? "复制更新文件失败 config/l.cfg: "
                                        : route == PackRoute::Modrinth ? "创建覆盖文件失败: "
                                                                       : "复制 overrides 文件失败 overrides/config/l.cfg -> ";
  const std::string old_loader_folder =
      route == PackRoute::CurseForge ? "1.20.1-forge-47.2.0" : "fabric-loader-0.15.0-1.20.1";
  const std::string new_loader = route == PackRoute::CurseForge ? "47.3.0" : "0.16.0";
  PackVersionsEnv env;
  int n = 0;
  for (const Case& c : cases) {
    const char* names[] = {"a link above a dropped file", "a link at a listed file's place", "a link at a new file's place",
                           "a linked versions folder"};
    SCOPED_TRACE(fmt::format("{}, {}{}", names[static_cast<int>(c.link)], c.strategy, c.variant ? ", the variant" : ""));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    const fs::path outside = env.tmp / fmt::format("players-own-{}", n);
    fs::create_directories(outside);
    write_file(outside / "mine.cfg", "player's own");
    std::vector<std::string> v1_more, v2_more;
    std::string v2_loader;
    if (c.link == Link::AboveADroppedFile) v1_more = {"config/a/b/c.cfg"};  // v2 drops it
    if (c.link == Link::AtAListedFilesPlace) v1_more = v2_more = {"config/l.cfg"};
    if (c.link == Link::AtANewFilesPlace) v2_more = {"config/l.cfg"};
    if (c.link == Link::VersionsFolder) v2_loader = new_loader;
    auto v1 = run_import_zip(import_zip_args(env.pack(route, 1, {.more = v1_more}).string(), instance, "pack"),
                             env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    std::string link_at;
    switch (c.link) {
      case Link::AboveADroppedFile:
        // The player moves the folder to a place of their own, shared with other instances.
        fs::rename(dir / "config/a", outside / "a");
        write_file(outside / "a/mine.cfg", "player's own");
        if (c.variant) write_file(outside / "a/b/c.cfg", "player's edit");
        link_at = "config/a";
        fs::create_directory_symlink(outside / "a", dir / link_at);
        break;
      case Link::AtAListedFilesPlace:
      case Link::AtANewFilesPlace:
        link_at = "config/l.cfg";
        fs::remove(dir / link_at);
        if (c.variant) {
          fs::create_directories(outside / "l");
          fs::create_directory_symlink(outside / "l", dir / link_at);
        } else {
          fs::create_symlink(outside / "mine.cfg", dir / link_at);
        }
        break;
      case Link::VersionsFolder:
        fs::create_directories(outside / "versions" / old_loader_folder);
        write_file(outside / "versions" / old_loader_folder / "loader.json", "{}");
        link_at = "versions";
        fs::create_directory_symlink(outside / "versions", dir / link_at);
        break;
    }
    const auto outside_before = tree_of(outside);
    const auto manifest_before = content_of(dir / vornic::core::kInstallManifestName);
    const std::size_t downloads_before = env.cdn.requests().size();
    std::vector<std::string> logged;
    env.services.log = [&](std::string_view line) { logged.emplace_back(line); };
    auto updated = run_import_zip(
        PackVersionsEnv::update_args(env.pack(route, 2, {.loader = v2_loader, .more = v2_more}), instance, c.strategy),
        env.services, env.events);
    env.services.log = {};
    const std::string strategy = c.strategy;
    const bool refuses = (c.link == Link::AtANewFilesPlace && strategy != "conservative") ||
                         (c.link == Link::AtAListedFilesPlace && strategy == "overwrite");
    if (refuses) {
      ASSERT_FALSE(updated);
      EXPECT_TRUE(updated.error().starts_with(at_the_place_text)) << updated.error();
      EXPECT_NE(updated.error().find("\"config/l.cfg\" 处是链接或特殊文件"), std::string::npos) << updated.error();
      EXPECT_EQ(content_of(dir / vornic::core::kInstallManifestName), manifest_before);
      EXPECT_EQ(env.cdn.requests().size(), downloads_before);
      EXPECT_EQ(content_of(dir / "config/pack.cfg"), "pack cfg 1");
    } else {
      ASSERT_TRUE(updated) << updated.error();
      EXPECT_EQ(content_of(dir / "config/pack.cfg"), strategy == "conservative" ? "pack cfg 1" : "pack cfg 2");
      auto manifest = vornic::packs::read_install_manifest(dir);
      ASSERT_TRUE(manifest);
      EXPECT_FALSE(manifest->contains("config/a/b/c.cfg"));
    }
    EXPECT_TRUE(vornic::platform::is_symlink(dir / link_at)) << "the link stays";
    EXPECT_EQ(tree_of(outside), outside_before) << "nothing outside the instance changes";
    const bool kept_as_changed = c.link == Link::AboveADroppedFile && c.variant && strategy == "balanced";
    std::string named;
    if (c.link == Link::AboveADroppedFile && !kept_as_changed) named = "[MODPACK] 保留链接之后的 \"config/a/b/c.cfg\": \"config/a\" 是链接";
    if (c.link == Link::VersionsFolder) {
      named = fmt::format("[MODPACK] 保留链接之后的 \"versions/{}\": \"versions\" 是链接", old_loader_folder);
    }
    if (!named.empty()) EXPECT_EQ(std::count(logged.begin(), logged.end(), named), 1) << named;
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName));
  }
}

TEST(KilledUpdate, PlainZipAnUpdateNeverReachesThroughALink) { expect_an_update_never_reaches_through_a_link(PackRoute::PlainZip); }

TEST(KilledUpdate, ModrinthAnUpdateNeverReachesThroughALink) { expect_an_update_never_reaches_through_a_link(PackRoute::Modrinth); }

TEST(KilledUpdate, CurseForgeAnUpdateNeverReachesThroughALink) {
  expect_an_update_never_reaches_through_a_link(PackRoute::CurseForge);
}

// v1 ships a path as a file ("config/deep/x") or as a folder ("config/deep/x/a/b.cfg"); the
// conservative v2, shipping the other shape, completes and keeps v1's file, which stays listed
// at v1's digest. v3, of v2's shape, then updates as over any listed pack file: balanced and
// overwrite clear v1's file and place v3's, and balanced refuses where the player edited it,
// naming it as the player's change. One test per route.
void expect_what_a_conservative_update_kept_stays_the_packs(PackRoute route) {
  using Shape = PackVersionsEnv::Shape;
  struct Case {
    Shape from, to;
    const char* strategy;  // of v3
    bool player_edits;     // v1's kept file, after v2
  };
  std::vector<Case> cases;
  for (auto [from, to] : {std::pair{Shape::File, Shape::Folder}, std::pair{Shape::Folder, Shape::File}}) {
    for (const char* strategy : {"balanced", "overwrite"}) {
      for (bool edits : {false, true}) cases.push_back({from, to, strategy, edits});
    }
  }
  auto path_of = [](Shape shape) { return shape == Shape::File ? PackVersionsEnv::kShapeFile : PackVersionsEnv::kShapeFolderFile; };
  auto bytes_of = [](Shape shape, int version) {
    return fmt::format("{} {}", shape == Shape::File ? "x file" : "x folder", version);
  };
  PackVersionsEnv env;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, v3 {}{}", c.to == Shape::Folder ? "file to folder" : "folder to file", c.strategy,
                             c.player_edits ? ", the player edited the kept file" : ""));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    const fs::path kept = dir / path_of(c.from);
    auto v1 = run_import_zip(import_zip_args(env.pack(route, 1, {.shape = c.from}).string(), instance, "pack"), env.services,
                             env.events);
    ASSERT_TRUE(v1) << v1.error();
    auto v2 = run_import_zip(PackVersionsEnv::update_args(env.pack(route, 2, {.shape = c.to}), instance, "conservative"),
                             env.services, env.events);
    ASSERT_TRUE(v2) << v2.error();
    EXPECT_EQ(content_of(kept), bytes_of(c.from, 1));
    auto after_v2 = packs::read_install_manifest(dir);
    ASSERT_TRUE(after_v2);
    ASSERT_TRUE(after_v2->contains(path_of(c.from)));
    EXPECT_EQ(after_v2->at(path_of(c.from)), sha256_hex(bytes_of(c.from, 1)));
    if (c.player_edits) write_file(kept, "player's edit");

    auto v3 = run_import_zip(PackVersionsEnv::update_args(env.pack(route, 3, {.shape = c.to}), instance, c.strategy),
                             env.services, env.events);
    if (c.player_edits && std::string_view(c.strategy) == "balanced") {
      ASSERT_FALSE(v3);
      EXPECT_NE(v3.error().find("\"config/deep/x\""), std::string::npos) << v3.error();
      EXPECT_NE(v3.error().find("是玩家改动过的文件"), std::string::npos) << v3.error();
      EXPECT_EQ(content_of(kept), "player's edit");
      continue;
    }
    ASSERT_TRUE(v3) << v3.error();
    EXPECT_EQ(content_of(dir / path_of(c.to)), bytes_of(c.to, 3));
    EXPECT_FALSE(fs::is_regular_file(kept));
    auto after_v3 = packs::read_install_manifest(dir);
    ASSERT_TRUE(after_v3);
    EXPECT_TRUE(after_v3->contains(path_of(c.to)));
    EXPECT_FALSE(after_v3->contains(path_of(c.from)));
  }
}

TEST(KilledUpdate, PlainZipWhatAConservativeUpdateKeptStaysThePacks) {
  expect_what_a_conservative_update_kept_stays_the_packs(PackRoute::PlainZip);
}

TEST(KilledUpdate, ModrinthWhatAConservativeUpdateKeptStaysThePacks) {
  expect_what_a_conservative_update_kept_stays_the_packs(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeWhatAConservativeUpdateKeptStaysThePacks) {
  expect_what_a_conservative_update_kept_stays_the_packs(PackRoute::CurseForge);
}

// A path one version writes twice: a ".mrpack" whose "overrides/" and "client-overrides/" both
// hold "config/twice.cfg" (in either order), and an override "mods/b.jar" over the download of
// the same path. A fresh install leaves the last writer's bytes; so does every update that
// places the path (a conservative one keeps what stands), and the manifest lists what is left,
// so the update after it judges the file as the pack's.
void expect_a_path_written_twice_keeps_the_last_writers_bytes(PackRoute route) {
  using Twice = PackVersionsEnv::Extras::Twice;
  struct Case {
    Twice twice;
    const char* strategy;
  };
  std::vector<Case> cases;
  for (const char* strategy : {"balanced", "conservative", "overwrite"}) {
    if (route == PackRoute::Modrinth) {
      cases.push_back({Twice::OverridesFirst, strategy});
      cases.push_back({Twice::ClientOverridesFirst, strategy});
    } else {
      cases.push_back({Twice::No, strategy});
    }
  }
  PackVersionsEnv env;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, {}", c.twice == Twice::ClientOverridesFirst ? "client-overrides first" : "overrides first",
                             c.strategy));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    const bool conservative = std::string_view(c.strategy) == "conservative";
    for (int version = 1; version <= 3; ++version) {
      SCOPED_TRACE(fmt::format("v{}", version));
      const fs::path archive = env.pack(route, version, {.common = true, .twice = c.twice, .override_b = true});
      auto done = run_import_zip(version == 1 ? import_zip_args(archive.string(), instance, "pack")
                                              : PackVersionsEnv::update_args(archive, instance, c.strategy),
                                 env.services, env.events);
      ASSERT_TRUE(done) << done.error();
      const int placed = conservative ? 1 : version;
      std::vector<std::string> twice_written{"mods/b.jar"};
      EXPECT_EQ(content_of(dir / "mods/b.jar"), fmt::format("override b {}", placed));
      if (c.twice != Twice::No) {
        twice_written.push_back("config/twice.cfg");
        EXPECT_EQ(content_of(dir / "config/twice.cfg"), fmt::format("later {}", placed));
      }
      auto manifest = packs::read_install_manifest(dir);
      ASSERT_TRUE(manifest);
      for (const std::string& path : twice_written) {
        ASSERT_TRUE(manifest->contains(path)) << path;
        EXPECT_EQ(manifest->at(path), sha256_hex(*content_of(dir / path))) << path;
      }
    }
  }
}

TEST(KilledUpdate, ModrinthAPathWrittenTwiceKeepsTheLastWritersBytes) {
  expect_a_path_written_twice_keeps_the_last_writers_bytes(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeAPathWrittenTwiceKeepsTheLastWritersBytes) {
  expect_a_path_written_twice_keeps_the_last_writers_bytes(PackRoute::CurseForge);
}

TEST(KilledUpdate, PlainZipAKilledUpdateThatRemovedFilesIsFinished) {
  expect_a_killed_update_that_removed_files_is_finished(PackRoute::PlainZip);
}

TEST(KilledUpdate, ModrinthAKilledUpdateThatRemovedFilesOrReplacedTheLoaderIsFinished) {
  expect_a_killed_update_that_removed_files_is_finished(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeAKilledUpdateThatRemovedFilesOrReplacedTheLoaderIsFinished) {
  expect_a_killed_update_that_removed_files_is_finished(PackRoute::CurseForge);
}

// The release before this one noted no placements: its record holds only what stood at each path.
// Its balanced v2 update of the plain ZIP, killed at one of its file changes once its record was
// written (the record's bytes are that release's own, "earlier-release/update-record.jsonl"; the
// files as it left them are made by this release's v2 killed at the same point), then the
// player's rewrites of "config/shared.cfg" (v2 and v3 ship it) and "config/only-2.cfg" (v2 alone).
// The v3 update keeps both as the player's, as after v2 unkilled, and says once for each that it
// kept it because of the interrupted update.
TEST(KilledUpdate, PlainZipAnEarlierReleasesRecordLeavesThePlayersEditsThePlayers) {
  using Step = packs::UpdateStep;
  struct Case {
    Step step;
    std::string relative;
  } cases[] = {
      {Step::Write, "config/only-2.cfg"},  // nothing placed yet
      {Step::Write, "config/shared.cfg"},  // only-2.cfg and pack.cfg placed
      {Step::Write, "mods/b.jar"},         // the configs placed
      {Step::Remove, "mods/p0-1.jar"},     // every file placed
      {Step::Finish, std::string(vornic::core::kInstallManifestName)},
      {Step::Finish, std::string(packs::kUpdateJournalName)},  // v2's manifest written
  };
  const std::string earlier_record = read_fixture("earlier-release/update-record.jsonl");
  PackVersionsEnv env;
  const fs::path v1_pack = env.pack(PackRoute::PlainZip, 1, {.shared = true, .common = true});
  const fs::path v2_pack = env.pack(PackRoute::PlainZip, 2, {.shared = true, .only_2 = true, .common = true});
  const fs::path v3_pack = env.pack(PackRoute::PlainZip, 3, {.shared = true, .common = true});
  auto v1 = run_import_zip(import_zip_args(v1_pack.string(), "V1", "pack"), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("killed before {} {}", c.step == Step::Write ? "writing" : c.step == Step::Remove ? "removing" : "finishing",
                             c.relative));
    const std::string instance = fmt::format("Inst{}", ++n);
    const fs::path dir = env.dir(instance);
    fs::copy(env.dir("V1"), dir, fs::copy_options::recursive);
    ASSERT_TRUE(update_killed_at(env, PackVersionsEnv::update_args(v2_pack, instance, "balanced"), c.step, c.relative));
    write_file(dir / packs::kUpdateJournalName, earlier_record);
    write_file(dir / "config/shared.cfg", "player's shared");
    write_file(dir / "config/only-2.cfg", "player's only-2");

    std::vector<std::string> logged;
    env.services.log = [&](std::string_view line) { logged.emplace_back(line); };
    auto v3 = run_import_zip(PackVersionsEnv::update_args(v3_pack, instance, "balanced"), env.services, env.events);
    env.services.log = {};
    ASSERT_TRUE(v3) << v3.error();
    EXPECT_EQ(content_of(dir / "config/shared.cfg"), "player's shared");
    EXPECT_EQ(content_of(dir / "config/only-2.cfg"), "player's only-2");
    EXPECT_FALSE(fs::exists(dir / packs::kUpdateJournalName));
    for (const char* path : {"config/shared.cfg", "config/only-2.cfg"}) {
      const std::string want =
          fmt::format("[MODPACK] 保留玩家的文件（此整合包上次更新被中断）: \"{}\"", path);
      EXPECT_EQ(std::count(logged.begin(), logged.end(), want), 1) << want;
    }
  }
}

TEST(KilledUpdate, PlainZipThePlayersChangesAfterAKilledUpdateAreKept) {
  expect_the_players_changes_after_a_killed_update_are_kept(PackRoute::PlainZip);
}

TEST(KilledUpdate, ModrinthThePlayersChangesAfterAKilledUpdateAreKept) {
  expect_the_players_changes_after_a_killed_update_are_kept(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeThePlayersChangesAfterAKilledUpdateAreKept) {
  expect_the_players_changes_after_a_killed_update_are_kept(PackRoute::CurseForge);
}

TEST(KilledUpdate, PlainZipTheNextUpdateTakesAwayWhatTheKilledOnePlaced) {
  expect_the_next_update_takes_away_what_the_killed_one_placed(PackRoute::PlainZip);
}

TEST(KilledUpdate, ModrinthTheNextUpdateTakesAwayWhatTheKilledOnePlaced) {
  expect_the_next_update_takes_away_what_the_killed_one_placed(PackRoute::Modrinth);
}

TEST(KilledUpdate, CurseForgeTheNextUpdateTakesAwayWhatTheKilledOnePlaced) {
  expect_the_next_update_takes_away_what_the_killed_one_placed(PackRoute::CurseForge);
}

}  // namespace
}  // namespace quenvar::modpacks

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;


// An update killed at one of its steps while a DLC is enabled that holds pack files ("mods/b.jar",
// downloaded by the Modrinth route; "config/pack.cfg"; "config/x.cfg", which v2 drops), a mod new
// in v2 ("mods/p0-2.jar") and a file of its own. Until the update is run again, a DLC command
// refuses with its text and changes nothing; run again, the update ends as it does unkilled: the
// same files, the DLC's in place, the same manifest, and once the DLC is disabled, the same again.
void expect_a_killed_update_under_a_dlc_ends_as_unkilled(PackRoute route) {
  using Step = packs::UpdateStep;
  struct Case {
    const char* name;
    const char* strategy;
    Step step;
    std::string relative;
  } cases[] = {
      {"before writing pack.cfg beneath", "balanced", Step::Write, "config/pack.cfg"},
      {"with pack.cfg's bytes waiting beneath", "balanced", Step::Rename, "config/pack.cfg"},
      {"before writing shared.cfg", "balanced", Step::Write, "config/shared.cfg"},
      {"with b.jar's bytes waiting beneath", "overwrite", Step::Rename, "mods/b.jar"},
      {"before removing x.cfg beneath", "balanced", Step::Remove, "config/x.cfg"},
      {"before removing x.cfg beneath, overwrite", "overwrite", Step::Remove, "config/x.cfg"},
      {"before writing the manifest", "balanced", Step::Finish, std::string(vornic::core::kInstallManifestName)},
  };
  PackVersionsEnv env;
  const fs::path v1_pack = env.pack(route, 1, {.common = true, .x = true});
  const fs::path v2_pack = env.pack(route, 2, {.shared = true, .common = true});
  const std::vector<std::pair<std::string, std::string>> dlc_files = {{"mods/b.jar", "dlc b"},
                                                                       {"mods/p0-2.jar", "dlc p0"},
                                                                       {"config/pack.cfg", "dlc pack cfg"},
                                                                       {"config/x.cfg", "dlc x cfg"},
                                                                       {"config/dlc-own.cfg", "dlc own"}};
  std::vector<ZipEntry> package{{"metadata.json", R"({"format_version":1,"id":"d","name":"D","version":"1"})"},
                                {".minecraft/", ""}};
  for (const auto& [path, bytes] : dlc_files) package.push_back({".minecraft/" + path, bytes});
  const fs::path package_zip = env.tmp / "dlc-d.zip";
  write_zip(package_zip, package);
  env.cdn.route("/dlc/d.zip", FakeResponse(200, read_file(package_zip)));
  vornic::core::HttpClient dlc_client{packs::pack_archive_client_settings()};
  auto instance_of = [&](const std::string& name) {
    return packs::DlcInstance{env.dir(name), name, "pack", "1.20.1"};
  };
  // v1 installed, then the DLC.
  auto prepared = [&](const std::string& name) -> ::testing::AssertionResult {
    auto v1 = run_import_zip(import_zip_args(v1_pack.string(), name, "pack"), env.services, env.events);
    if (!v1) return ::testing::AssertionFailure() << v1.error();
    auto dlc = packs::install_dlc_package(dlc_client, env.events, instance_of(name),
                                          {"d", env.cdn.url("/dlc/d.zip"), std::nullopt, false, 1});
    if (!dlc) return ::testing::AssertionFailure() << dlc.error().message;
    return ::testing::AssertionSuccess();
  };
  // What v2 unkilled leaves, with the DLC enabled and then disabled.
  std::map<std::string, std::map<std::string, std::string>> unkilled_on, unkilled_off;
  std::map<std::string, std::optional<std::map<std::string, std::string>>> unkilled_manifest;
  for (const std::string strategy : {"balanced", "overwrite"}) {
    const std::string ref = "ref-" + strategy;
    ASSERT_TRUE(prepared(ref));
    auto v2 = run_import_zip(PackVersionsEnv::update_args(v2_pack, ref, strategy), env.services, env.events);
    ASSERT_TRUE(v2) << v2.error();
    unkilled_on[strategy] = held_files(env.dir(ref), ref);
    unkilled_manifest.emplace(strategy, packs::read_install_manifest(env.dir(ref)));
    ASSERT_TRUE(packs::set_dlc_enabled(instance_of(ref), "d", false));
    unkilled_off[strategy] = held_files(env.dir(ref), ref);
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = fmt::format("killed-{}", ++n);
    const fs::path dir = env.dir(name);
    ASSERT_TRUE(prepared(name));
    const auto args = PackVersionsEnv::update_args(v2_pack, name, c.strategy);
    ASSERT_TRUE(update_killed_at(env, args, c.step, c.relative));
    ASSERT_TRUE(fs::exists(dir / packs::kUpdateJournalName)) << "the kill came elsewhere than planned";

    const auto killed = tree_of(dir);
    auto refused = packs::set_dlc_enabled(instance_of(name), "d", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, packs::kUnfinishedUpdateText);
    EXPECT_EQ(tree_of(dir), killed) << "a refused DLC command changes nothing";

    auto again = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(again) << again.error();
    for (const auto& [path, bytes] : dlc_files) EXPECT_EQ(content_of(dir / path), bytes) << "the DLC's " << path;
    EXPECT_EQ(held_files(dir, name), unkilled_on.at(c.strategy));
    EXPECT_EQ(packs::read_install_manifest(dir), unkilled_manifest.at(c.strategy));

    ASSERT_TRUE(packs::set_dlc_enabled(instance_of(name), "d", false));
    EXPECT_EQ(held_files(dir, name), unkilled_off.at(c.strategy)) << "with the DLC disabled";
  }
}

TEST(KilledUpdate, PlainZipAKilledUpdateUnderADlcEndsAsUnkilled) { expect_a_killed_update_under_a_dlc_ends_as_unkilled(PackRoute::PlainZip); }
TEST(KilledUpdate, ModrinthAKilledUpdateUnderADlcEndsAsUnkilled) { expect_a_killed_update_under_a_dlc_ends_as_unkilled(PackRoute::Modrinth); }

}  // namespace
}  // namespace quenvar::modpacks

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

// v1 failed to fetch "mods/x.jar"; v2 changes it and is killed while its record stands. Either
// repair of v1's failure then refuses with its text and changes nothing, and the update run again
// ends as it does unkilled: v2's "mods/x.jar", not v1's bytes taken for the player's change.
TEST(KilledUpdate, ModrinthARepairBeforeTheRetryRefusesAndTheRetryEndsAsUnkilled) {
  using Step = packs::UpdateStep;
  struct Case {
    const char* name;
    const char* strategy;
    Step step;
    std::string relative;
  } const cases[] = {
      {"balanced, x.jar's bytes waiting", "balanced", Step::Rename, "mods/x.jar"},
      {"balanced, before the overrides", "balanced", Step::Write, "config/pack.cfg"},
      {"balanced, before the manifest", "balanced", Step::Finish, std::string(vornic::core::kInstallManifestName)},
      {"conservative, x.jar's bytes waiting", "conservative", Step::Rename, "mods/x.jar"},
      {"conservative, before the manifest", "conservative", Step::Finish, std::string(vornic::core::kInstallManifestName)},
  };
  PackVersionsEnv env;
  const fs::path v1_pack = env.pack(PackRoute::Modrinth, 1, {.x = true});
  const fs::path v2_pack = env.pack(PackRoute::Modrinth, 2, {.x = true});
  std::map<std::uint32_t, std::string> names;
  RepairServices repairs{InstanceRecords{[&](std::uint32_t id) -> tl::expected<fs::path, std::string> {
                                           return env.dir(names.at(id));
                                         },
                                         [&](std::uint32_t id) -> tl::expected<std::string, std::string> {
                                           return names.at(id);
                                         },
                                         [](const std::string&, std::uint64_t, std::optional<std::string>)
                                             -> tl::expected<void, std::string> { return {}; }},
                         env.modrinth_files, env.locks, {}};
  // v1 with "mods/x.jar" recorded as failed.
  auto installed = [&](const std::string& name) -> ::testing::AssertionResult {
    env.cdn.route("/files/1/mods/x.jar", FakeResponse(200, "damaged"));
    auto v1 = run_import_zip(import_zip_args(v1_pack.string(), name, "pack"), env.services, env.events);
    env.cdn.route("/files/1/mods/x.jar", FakeResponse(200, "x 1"));
    if (!v1) return ::testing::AssertionFailure() << v1.error();
    if (v1->partial_failures.size() != 1) return ::testing::AssertionFailure() << "x.jar did not fail";
    return ::testing::AssertionSuccess();
  };
  write_file(env.tmp / "picked-x.jar", "x 1");

  std::uint32_t next_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ref = fmt::format("ref-{}", ++next_id);
    ASSERT_TRUE(installed(ref));
    auto unkilled = run_import_zip(PackVersionsEnv::update_args(v2_pack, ref, c.strategy), env.services, env.events);
    ASSERT_TRUE(unkilled) << unkilled.error();

    const std::uint32_t id = ++next_id;
    const std::string name = fmt::format("killed-{}", id);
    names[id] = name;
    const fs::path dir = env.dir(name);
    ASSERT_TRUE(installed(name));
    const auto args = PackVersionsEnv::update_args(v2_pack, name, c.strategy);
    ASSERT_TRUE(update_killed_at(env, args, c.step, c.relative));
    ASSERT_TRUE(fs::exists(dir / packs::kUpdateJournalName)) << "the kill came elsewhere than planned";

    const auto killed = tree_of(dir);
    for (const bool by_download : {true, false}) {
      auto refused = by_download ? redownload_instance_failure(id, "mods/x.jar", repairs, env.events)
                                 : repair_instance_failure_with_file(id, "mods/x.jar", (env.tmp / "picked-x.jar").string(), repairs);
      EXPECT_EQ(refused ? std::string("repaired") : refused.error(), kUnfinishedUpdateRepairText);
      EXPECT_EQ(tree_of(dir), killed) << "a refused repair changes nothing";
    }

    auto again = run_import_zip(args, env.services, env.events);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(content_of(dir / "mods/x.jar"), "x 2");
    EXPECT_EQ(held_files(dir, name), held_files(env.dir(ref), ref));
    EXPECT_EQ(packs::read_install_manifest(dir), packs::read_install_manifest(env.dir(ref)));
  }
}

// An update with a core archive ("libraries/core.txt") that is refused by what the core archive
// meets: the player's own file "libraries", or a file of the pack below the core archive's file.
// The pack's v2 ships "config/x/y.cfg" where v1 had the file "config/x", which the update would
// remove; refused, nothing is placed or removed on any route, and the manifest still lists
// "config/x".
TEST(KilledUpdate, ARefusedUpdateWithACoreArchiveRemovesNothingOnAnyRoute) {
  struct Case {
    const char* name;
    PackRoute route;
    bool players_libraries;  // the player's file "libraries", else v2's "libraries/core.txt/y.cfg"
    std::string error;
  };
  const std::string players =
      "创建目录失败: \"libraries\" 挡在 \"libraries/core.txt\" 的路径上: 它不是整合包列出的文件";
  const std::string below = "挡在 \"libraries/core.txt/y.cfg\" 的路径上: 它是新版本仍包含的文件";
  const Case cases[] = {
      {"plain ZIP, the player's libraries", PackRoute::PlainZip, true, players},
      {"plain ZIP, a pack file below the core's", PackRoute::PlainZip, false, below},
      {".mrpack, the player's libraries", PackRoute::Modrinth, true, players},
      {".mrpack, a pack file below the core's", PackRoute::Modrinth, false, below},
      {"CurseForge, the player's libraries", PackRoute::CurseForge, true, players},
      {"CurseForge, a pack file below the core's", PackRoute::CurseForge, false, below},
  };
  PackVersionsEnv env;
  const fs::path core = env.tmp / "core.zip";
  write_zip(core, {{"libraries/core.txt", "core"}});
  env.cdn.route("/core.zip", FakeResponse(200, read_file(core)));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = fmt::format("core-{}", ++n);
    const fs::path dir = env.dir(name);
    auto v1 = run_import_zip(import_zip_args(env.pack(c.route, 1, {.more = {"config/x"}}).string(), name, "pack"),
                             env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    if (c.players_libraries) write_file(dir / "libraries", "player's own");
    std::vector<std::string> more{"config/x/y.cfg"};
    if (!c.players_libraries) more.push_back("libraries/core.txt/y.cfg");
    const fs::path v2 = env.pack(c.route, 2, {.more = more});
    const std::string served = fmt::format("/packs/{}", v2.filename().string());
    env.cdn.route(served, FakeResponse(200, read_file(v2)));
    const auto before = tree_of(dir);
    const auto listed = packs::read_install_manifest(dir);
    ASSERT_TRUE(listed && listed->contains("config/x"));

    DownloadModpackArgs update;
    update.modpack_id = "pack";
    update.version_id = "2";
    update.instance_name = name;
    update.download_url = env.cdn.url(served);
    update.archive_type = c.route == PackRoute::Modrinth ? "mrpack" : "zip";  // a CurseForge archive by its manifest
    update.update_existing = true;
    update.update_strategy = "overwrite";
    update.core_download_url = env.cdn.url("/core.zip");
    auto updated = run_modpack_install(update, env.services, env.events);
    ASSERT_FALSE(updated);
    EXPECT_NE(updated.error().find(c.error), std::string::npos) << updated.error();
    EXPECT_EQ(tree_of(dir, {std::string(vornic::core::kUpdateStagingName)}), before);
    EXPECT_EQ(packs::read_install_manifest(dir), listed);
  }
}

}  // namespace
}  // namespace quenvar::modpacks
