/*
 * Tests the configuration and instance commands against a sandboxed store: delete, discard,
 * clean-up of failed instances, the repairs a load makes, partial-failure records, path
 * resolution, the local group list, saving with hidden secrets, and reset. Commands get a
 * ConfigStore and a shared PathLocks; a held lock on an instance folder makes the removing
 * commands refuse or skip it. A deleted folder is first moved under .quenvar-deleted while the
 * configuration's lock is held, and removed afterwards through a SetAsideRemoval that tests
 * replace to fail, record or hold it. The race tests hold that removal with promises to show
 * answers and other commands do not wait for it.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "src/bridge/command_args.h"
#include "src/config/config_commands.h"
#include "src/config/config_store.h"
#include "src/config/instance_commands.h"
#include "src/config/instance_dirs.h"
#include "src/config/modpack_folder_metadata.h"
#include "src/config/secrets.h"
#include "src/config/set_aside_folders.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;

// Only id, folder, group, name and state vary; version and game version are fixed. instance(1,
// "One", "g", "Pack") gives
// {"id":1,"name":"Pack",...,"instance_name":"One","modpack_id":"g","install_state":"installed"},
// whose last character is the closing brace.
std::string instance(std::uint32_t id, std::string_view folder, std::string_view group,
                     std::string_view name = "N", std::string_view state = "installed") {
  return "{\"id\":" + std::to_string(id) + R"(,"name":")" + std::string(name) +
         R"(","version":"v","game_version":"g","instance_name":")" + std::string(folder) +
         R"(","modpack_id":")" + std::string(group) + R"(","install_state":")" + std::string(state) + "\"}";
}

// Names keep the order of the answer's instances array, so each comparison also checks order.
std::vector<std::string> instance_names(const nlohmann::ordered_json& config) {
  std::vector<std::string> names;
  for (const auto& i : config["instances"]) names.push_back(i["instance_name"]);
  return names;
}

// Group "g" ("Pack") with its folder holding instances One and Two; the store also has a lone
// complete instance Solo of the same group.
class InstanceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStderr();  // the loader's log lines
    // The configured group is named "Pack", so its folder is store/Pack and the two instances live
    // in it. Instance 1 starts selected.
    LauncherSandbox::write(sandbox_.config_file(),
                           config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Two", "g", "Pack") +
                                           "]",
                                       R"([{"id":"g","name":"Pack","icon":""}])", R"(,"selected_instance_id":1)"));
    LauncherSandbox::make_complete_instance(sandbox_.store() / "Pack" / "One");
    LauncherSandbox::make_complete_instance(sandbox_.store() / "Pack" / "Two");
  }
  // Ends the capture SetUp began, throwing the log lines away.
  void TearDown() override { ::testing::internal::GetCapturedStderr(); }

  // sandbox_ is declared first so its root exists when store_ is constructed from it.
  LauncherSandbox sandbox_;
  ConfigStore store_{sandbox_.root()};
  vornic::platform::PathLocks locks_;
};

// After instance 1 goes, the selection moves to the remaining instance 2.
TEST_F(InstanceCommands, DeleteRemovesTheFolderAndAnEmptiedGroupFolder) {
  auto first = delete_instance_command(store_, locks_, 1);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_FALSE(fs::exists(sandbox_.store() / "Pack" / "One"));
  EXPECT_EQ(instance_names(*first), std::vector<std::string>{"Two"});
  EXPECT_EQ((*first)["selected_instance_id"], 2);

  ASSERT_TRUE(fs::exists(sandbox_.store() / "Pack" / ".quenvar-modpack.json"));  // written by the listing
  // The group folder holds only its metadata file by now, and that file does not keep the folder.
  auto second = delete_instance_command(store_, locks_, 2);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(fs::exists(sandbox_.store() / "Pack"));
  EXPECT_TRUE((*second)["selected_instance_id"].is_null());
  // Deleting the same ID again is an error, not a silent success.
  EXPECT_EQ(delete_instance_command(store_, locks_, 2).error(), "实例 ID 2 不存在");
}

TEST_F(InstanceCommands, DeleteKeepsAGroupFolderThatHoldsAnythingElse) {
  // Any file of the user's in the group folder keeps it after both instances are gone.
  LauncherSandbox::write(sandbox_.store() / "Pack" / "notes.txt", "mine");
  ASSERT_TRUE(delete_instance_command(store_, locks_, 1).has_value());
  ASSERT_TRUE(delete_instance_command(store_, locks_, 2).has_value());
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "notes.txt"));
}

TEST_F(InstanceCommands, DeleteNeverTakesTheGroupFolderForTheInstance) {
  // An instance named like its group whose own folder is gone: its flat location is the group
  // folder, which holds One and Two.
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(3, "Pack", "g", "Pack") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  // Instance 2's folder Two was left on disk by SetUp, so this shows the delete touched neither
  // instance folder under Pack.
  auto r = delete_instance_command(store_, locks_, 3);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "One" / "libraries"));
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "Two" / "libraries"));
}

// A record the scan once made of the link group's folder itself stays until it is deleted, and
// its delete leaves the folder and the link installs in it.
TEST_F(InstanceCommands, DeleteOfARecordOfTheLinkGroupFolderKeepsTheFolder) {
  // Record 3 is named after the link group's folder "_manual" and carries the error the scan once
  // gave it.
  const std::string broken =
      R"({"id":3,"name":"Pack","version":"v0.0.1","game_version":"未提供","instance_name":"_manual",)"
      R"("modpack_id":"g","install_state":"error","last_error":"缺少 libraries 和 versions 文件，可能下载未完成"})";
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + broken + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  fs::create_directories(sandbox_.store() / "_manual" / "Linked");
  // Two is removed so the scan has no folder to add, leaving exactly the two configured records.
  fs::remove_all(sandbox_.store() / "Pack" / "Two");
  auto loaded = get_config(store_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(instance_names(*loaded), (std::vector<std::string>{"One", "_manual"}));

  // Only the record goes; _manual and the install linked in it stay.
  auto r = delete_instance_command(store_, locks_, 3);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(instance_names(*r), std::vector<std::string>{"One"});
  EXPECT_TRUE(fs::is_directory(sandbox_.store() / "_manual" / "Linked"));
  // A fresh load does not bring the record back from the folder.
  EXPECT_EQ(instance_names(*get_config(store_)), std::vector<std::string>{"One"});
}

// A first install of group "Pack" writes the group's metadata file before its instance holds
// anything; one whose archive failed (a 404, a full disk) leaves only that file, a killed one also
// its instance folder with a temporary file. Such a folder is a group folder to the scan as to the
// delete: never listed as an instance, with or without configured groups. A record an earlier
// scan made of it stays until deleted; the delete keeps the folder and the record stays gone.
// The name is free: an instance "Pack" of another group is listed.
TEST(FailedFirstInstall, TheGroupFolderItLeftIsNoInstanceAndAnOldRecordOfItCanBeDeleted) {
  struct Case {
    const char* name;
    const char* groups;
    bool instance_folder;  // what a killed install leaves besides the metadata file
  } cases[] = {
      {"a failed download, no group", "[]", false},
      {"a killed download, no group", "[]", true},
      {"a failed download, another group configured", R"([{"id":"o","name":"Other","icon":""}])", false},
      {"a killed download, another group configured", R"([{"id":"o","name":"Other","icon":""}])", true},
  };
  const std::string old_record =
      R"({"id":7,"name":"Pack","version":"v0.0.1","game_version":"未提供","instance_name":"Pack",)"
      R"("modpack_id":"","install_state":"error","last_error":"缺少 libraries 和 versions 文件，可能下载未完成"})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    {
      // A fresh sandbox per case, in its own block so it is gone before the capture ends.
      LauncherSandbox sandbox;
      ConfigStore store{sandbox.root()};
      vornic::platform::PathLocks locks;
      const fs::path pack = sandbox.store() / "Pack";
      // The group metadata for "Pack" alone, as a failed first install leaves it.
      ASSERT_TRUE(write_modpack_folder_metadata(pack, "pack-1", "Pack", ""));
      // The temporary download file stands for what a killed install leaves in its instance
      // folder.
      if (c.instance_folder) LauncherSandbox::write(pack / "inst" / "v1.zip.download-4194304-1.tmp", "part");
      LauncherSandbox::write(sandbox.config_file(), config_text("[]", c.groups));
      // Loading twice shows that nothing the first load saved makes the second list the folder.
      for (int load = 0; load < 2; ++load) {
        auto listed = get_config(store);
        ASSERT_TRUE(listed.has_value()) << listed.error();
        EXPECT_EQ(instance_names(*listed), std::vector<std::string>{});
      }

      // Record 7 is named like the group folder and has no group, as an earlier scan would have
      // made it.
      LauncherSandbox::write(sandbox.config_file(), config_text("[" + old_record + "]", c.groups));
      auto kept = get_config(store);
      ASSERT_TRUE(kept.has_value()) << kept.error();
      EXPECT_EQ(instance_names(*kept), std::vector<std::string>{"Pack"}) << "the scan only adds";
      // The delete removes the record but keeps the metadata file, and the instance folder exists
      // afterwards exactly when it did before.
      auto deleted = delete_instance_command(store, locks, 7);
      ASSERT_TRUE(deleted.has_value()) << deleted.error();
      EXPECT_EQ(instance_names(*deleted), std::vector<std::string>{});
      EXPECT_TRUE(fs::exists(modpack_metadata_path(pack)));
      EXPECT_EQ(fs::exists(pack / "inst"), c.instance_folder);
      auto after = get_config(store);
      ASSERT_TRUE(after.has_value()) << after.error();
      EXPECT_EQ(instance_names(*after), std::vector<std::string>{}) << "the record came back";

      // A real group "Other" with an instance folder named "Pack" shows the name itself is not
      // barred.
      ASSERT_TRUE(write_modpack_folder_metadata(sandbox.store() / "Other", "o", "Other", ""));
      LauncherSandbox::make_complete_instance(sandbox.store() / "Other" / "Pack");
      auto later = get_config(store);
      ASSERT_TRUE(later.has_value()) << later.error();
      EXPECT_EQ(instance_names(*later), std::vector<std::string>{"Pack"});
      EXPECT_EQ((*later)["instances"][0]["install_state"], "installed");
    }
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(InstanceCommands, DeleteOfAnotherLaunchersInstanceRemovesOnlyTheRecord) {
  // A version folder under the root's own versions tree, holding a version document and a jar.
  fs::path pcl = sandbox_.root() / ".minecraft" / "versions" / "1.20.1";
  LauncherSandbox::write(pcl / "1.20.1.json", R"({"id":"1.20.1","mainClass":"m"})");
  LauncherSandbox::write(pcl / "1.20.1.jar", "x");
  // The scan adds it after the two configured instances, giving it ID 3.
  auto loaded = get_config(store_);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(instance_names(*loaded), (std::vector<std::string>{"One", "Two", "1.20.1"}));
  // Deleting ID 3 drops the record but leaves the other launcher's files.
  auto r = delete_instance_command(store_, locks_, 3);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(instance_names(*r), (std::vector<std::string>{"One", "Two"}));
  EXPECT_TRUE(fs::exists(pcl / "1.20.1.jar"));
  // The folder is still on disk, so the next load scans it in again.
  EXPECT_EQ(instance_names(*get_config(store_)), (std::vector<std::string>{"One", "Two", "1.20.1"}));
}

TEST_F(InstanceCommands, CleanupSparesGroupFoldersAndCompleteInstances) {
  // Record 3 names the group folder itself, 4 an incomplete instance in the group and 5 an
  // incomplete folder under the root's versions tree.
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Two", "g", "Pack") + "," +
                                         instance(3, "Pack", "g", "Pack") + "," + instance(4, "Half", "g", "Pack") + "," +
                                         instance(5, "Other", "pcl2", "PCL2") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  LauncherSandbox::make_incomplete_instance(sandbox_.store() / "Pack" / "Half");
  LauncherSandbox::make_incomplete_instance(sandbox_.root() / ".minecraft" / "versions" / "Other");

  // With false the command only reports what it would remove.
  auto listed = cleanup_error_instances_command(store_, locks_, false);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(listed->dump(), R"({"processed":["Half"],"deleted":false})");
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "Half"));

  // Of the four candidates only Half is processed; the group folder and the other launcher's
  // folder are spared.
  auto removed = cleanup_error_instances_command(store_, locks_, true);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(removed->dump(), R"({"processed":["Half"],"deleted":true})");
  EXPECT_FALSE(fs::exists(sandbox_.store() / "Pack" / "Half"));
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "One" / "libraries"));  // the group survives
  EXPECT_TRUE(fs::exists(sandbox_.root() / ".minecraft" / "versions" / "Other"));
  auto stored = store_.read_raw();
  ASSERT_TRUE(stored.has_value());
  // Five records less Half's gives four.
  EXPECT_EQ(stored->instances.size(), 4u);
}

// A version document the launch resolves; the libraries and the client come at launch time.
constexpr std::string_view kLaunchDocument = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main"})";

// A folder holding a version document where the launch would look is not offered even when its jar
// check fails; the mods file's name does not end in .jar.
TEST_F(InstanceCommands, CleanupNeverOffersAFolderTheLaunchCanStart) {
  struct Case {
    std::string_view name;
    std::string_view file;  // written below the instance folder; empty: no file
    bool offered;
  };
  const Case cases[] = {
      {"fresh install: generated document in the folder, mods only", "1.20.1.json", false},
      {"after a launch: document under versions", "versions/1.20.1/1.20.1.json", false},
      {"document in a sub-folder that is a game root", "game/1.20.1.json", false},
      {"document only in the alias root, which is never a game root", ".launch-root/1.20.1.json", true},
      {"mods and no document", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = sandbox_.store() / "Pack" / "Fresh";
    // Each case starts from an empty Fresh folder so documents from earlier cases cannot count.
    fs::remove_all(dir);
    LauncherSandbox::write(dir / "mods/a.jar.txt", "m");
    if (!c.file.empty()) LauncherSandbox::write(dir / c.file, kLaunchDocument);
    LauncherSandbox::write(sandbox_.config_file(),
                           config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Fresh", "g", "Pack") + "]",
                                       R"([{"id":"g","name":"Pack","icon":""}])"));
    auto listed = cleanup_error_instances_command(store_, locks_, false);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // An offered folder is listed once, one that is not offered not at all.
    EXPECT_EQ((*listed)["processed"].size(), c.offered ? 1u : 0u) << listed->dump();
  }
}

TEST_F(InstanceCommands, LoadClearsAnErrorTheCheckNoLongerFinds) {
  const std::string warning = "缺少 libraries 和 versions 文件，可能下载未完成";
  // Drops the closing brace of instance's record and appends last_error, then closes it again.
  auto with_error = [](std::uint32_t id, std::string_view folder, std::string_view error) {
    std::string text = instance(id, folder, "g", "Pack", "error");
    text.pop_back();
    return text + R"(,"last_error":")" + std::string(error) + "\"}";
  };
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + with_error(1, "Installed", warning) + "," + with_error(2, "Broken", warning) +
                                         "," + with_error(3, "Failed", "安装失败: 网络错误") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  // Installed and Failed carry the launch document, Broken only a mods file, and New is on disk
  // without a record.
  LauncherSandbox::write(sandbox_.store() / "Pack" / "Installed" / "1.20.1.json", kLaunchDocument);
  LauncherSandbox::write(sandbox_.store() / "Pack" / "Broken" / "mods/a.txt", "m");
  LauncherSandbox::write(sandbox_.store() / "Pack" / "Failed" / "1.20.1.json", kLaunchDocument);
  LauncherSandbox::write(sandbox_.store() / "Pack" / "New" / "1.20.1.json", kLaunchDocument);
  LauncherSandbox::write(sandbox_.store() / "Pack" / "New" / "mods/a.txt", "m");

  // load, not read_raw, runs the check and the scan that repair the records.
  auto config = store_.load();
  ASSERT_TRUE(config.has_value()) << config.error();
  struct Expected {
    std::string_view folder;
    InstallState state;
    std::optional<std::string> error;
  };
  const Expected expected[] = {
      {"Installed", InstallState::Installed, std::nullopt},
      {"Broken", InstallState::Error, warning},
      {"Failed", InstallState::Error, "安装失败: 网络错误"},  // not the check's: a failed install stays
      {"New", InstallState::Installed, std::nullopt},          // found on disk by this load
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.folder);
    auto it = std::find_if(config->instances.begin(), config->instances.end(),
                           [&](const Instance& i) { return i.instance_name == e.folder; });
    ASSERT_NE(it, config->instances.end());
    EXPECT_EQ(it->install_state, e.state);
    EXPECT_EQ(it->last_error, e.error);
  }
  // read_raw shows the file itself, so this checks the repair was written, not only answered.
  auto stored = store_.read_raw();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->instances[0].install_state, InstallState::Installed) << "the repair is saved";
}

TEST_F(InstanceCommands, PartialFailureIsRecordedAndCleared) {
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack", "error") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  // Recording a partial failure also turns the error state into installed and sets last_error to a
  // message carrying the count, 2.
  ASSERT_TRUE(set_instance_partial_failure(store_, "One", 2, "/r.json").has_value());
  auto config = store_.load();
  const Instance& inst = config->instances.at(0);
  EXPECT_EQ(inst.install_state, InstallState::Installed);
  EXPECT_EQ(inst.last_error, "2 个文件下载失败，需要补齐");
  ASSERT_TRUE(inst.partial_failure.has_value());
  EXPECT_EQ(inst.partial_failure->failure_count, 2u);
  EXPECT_EQ(inst.partial_failure->record_path, "/r.json");
  EXPECT_GT(inst.partial_failure->updated_at.value_or(0), 0u);

  // The failure record cleared is the one in the instance folder, not the record_path stored in
  // the instance.
  fs::path record = sandbox_.store() / "Pack" / "One" / ".quenvar-download-failures.json";
  LauncherSandbox::write(record, "{}");
  auto cleared = clear_instance_partial_failure_command(store_, 1);
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  // The clear answers null, removes the record file and drops partial_failure, but last_error
  // stays.
  EXPECT_TRUE(cleared->is_null());
  EXPECT_FALSE(fs::exists(record));
  config = store_.load();
  EXPECT_FALSE(config->instances.at(0).partial_failure.has_value());
  EXPECT_EQ(config->instances.at(0).last_error, "2 个文件下载失败，需要补齐");
  // An unknown instance name is not an error.
  EXPECT_TRUE(set_instance_partial_failure(store_, "nobody", 1, std::nullopt).has_value());
}

TEST_F(InstanceCommands, DiscardRemovesOnlyTheInstancesOwnFolder) {
  // With true the folder is removed, but unlike delete the record is kept.
  auto r = discard_partial_instance_command(store_, locks_, 2, true);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(fs::exists(sandbox_.store() / "Pack" / "Two"));
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "One"));
  EXPECT_EQ(store_.load()->instances.size(), 2u);  // the record stays

  // Record 3's folder is the group folder; its discard must leave One's files there.
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(3, "Pack", "g", "Pack") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  fs::remove_all(sandbox_.store() / "Pack" / "Two");
  ASSERT_TRUE(discard_partial_instance_command(store_, locks_, 3, true).has_value());
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "One" / "libraries"));
}

// An install, update, repair, DLC change or launch holds the instance's lock: the commands that
// remove its files refuse (or pass it over) at once instead of pulling the folder from under it.
TEST_F(InstanceCommands, AnInstanceInUseKeepsItsFolderAndRecord) {
  struct Case {
    std::string_view name;
    std::function<CommandResult(ConfigStore&, vornic::platform::PathLocks&)> run;
    // Every case makes Half incomplete and gives it a failure record, so each command has
    // something to remove.
    std::string_view answer;  // the whole answer's JSON; empty: refused with the busy text
  };
  const Case cases[] = {
      {"delete", [](ConfigStore& s, vornic::platform::PathLocks& l) { return delete_instance_command(s, l, 4); }, ""},
      {"discard with the folder",
       [](ConfigStore& s, vornic::platform::PathLocks& l) { return discard_partial_instance_command(s, l, 4, true); },
       ""},
      {"discard of the record only",
       [](ConfigStore& s, vornic::platform::PathLocks& l) { return discard_partial_instance_command(s, l, 4, false); },
       ""},
      {"cleanup passes it over",
       [](ConfigStore& s, vornic::platform::PathLocks& l) { return cleanup_error_instances_command(s, l, true); },
       R"({"processed":[],"deleted":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox::write(sandbox_.config_file(),
                           config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(4, "Half", "g", "Pack") +
                                           "]",
                                       R"([{"id":"g","name":"Pack","icon":""}])"));
    const fs::path half = sandbox_.store() / "Pack" / "Half";
    LauncherSandbox::make_incomplete_instance(half);
    LauncherSandbox::write(half / ".quenvar-download-failures.json", "{}");
    {
      // The lock is held on Half's folder for this block only, as a running install would hold it.
      auto held = locks_.lock(half);
      auto r = c.run(store_, locks_);
      // Delete and both discards refuse with the same busy text, while the clean-up skips Half and
      // answers normally.
      if (c.answer.empty()) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "实例 Half 正在安装、更新、修复或启动，请等待完成后再试");
      } else {
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->dump(), c.answer);
      }
      // Neither the failure record file nor Half's record may be touched while the lock is held.
      EXPECT_TRUE(fs::exists(half / ".quenvar-download-failures.json"));
      auto stored = store_.read_raw();
      ASSERT_TRUE(stored.has_value());
      EXPECT_TRUE(std::any_of(stored->instances.begin(), stored->instances.end(),
                              [](const Instance& i) { return i.instance_name == "Half"; }));
    }
    // Once the instance is free the same command goes ahead.
    auto r = c.run(store_, locks_);
    ASSERT_TRUE(r.has_value()) << r.error();
  }
}

TEST_F(InstanceCommands, PathIsResolvedAndCreated) {
  // Two's folder is removed first so get_instance_path has to create it again.
  fs::remove_all(sandbox_.store() / "Pack" / "Two");
  auto path = get_instance_path(store_, 2);
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, (sandbox_.store() / "Pack" / "Two").string());
  EXPECT_TRUE(fs::is_directory(sandbox_.store() / "Pack" / "Two"));
  EXPECT_EQ(get_instance_path(store_, 9).error(), "实例 ID 9 不存在");

  std::vector<fs::path> opened;
  // The opener is injected, so the test sees the path it would open and no real folder is opened.
  auto ok = open_instance_folder(store_, 1, [&](const fs::path& p) -> tl::expected<void, std::string> {
    opened.push_back(p);
    return {};
  });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(opened, std::vector<fs::path>{sandbox_.store() / "Pack" / "One"});
  auto failed = open_instance_folder(store_, 1, [](const fs::path&) -> tl::expected<void, std::string> {
    return tl::unexpected<std::string>("boom");
  });
  // An opener failure is passed on with a prefix added.
  EXPECT_EQ(failed.error(), "打开文件夹失败: boom");

  // A document that cannot be read gives a fixed error instead of the reader's message.
  LauncherSandbox::write(sandbox_.config_file(), "{ broken");
  EXPECT_EQ(get_instance_path(store_, 1).error(), "读取实例配置失败");
}

TEST_F(InstanceCommands, NameHoldingNulIsRefused) {
  // Cut short at the NUL, the path would name the folder "One" of another instance.
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "One\\u0000x", "g", "Pack") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  auto path = get_instance_path(store_, 2);
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(path.error().starts_with("创建实例目录失败: ")) << path.error();
  // The record whose path cannot be made can still be deleted, and One's files stay.
  ASSERT_TRUE(delete_instance_command(store_, locks_, 2).has_value());
  EXPECT_TRUE(fs::exists(sandbox_.store() / "Pack" / "One" / "libraries"));
}

TEST_F(InstanceCommands, LocalModpacksListsConfiguredAndFolderGroups) {
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "A", "pcl2", "PCL2") + "," + instance(2, "B", "prism", "Prism") +
                                         "," + instance(3, "C", "77", "Seventy") + "]",
                                     R"([{"id":"pcl2","name":"My PCL","icon":"compat:pcl2"},{"id":"prism","name":"Prism","icon":"compat:prism"}])"));
  auto r = get_local_modpacks_command(store_);
  ASSERT_TRUE(r.has_value()) << r.error();
  std::vector<std::string> groups;
  // Id and name are joined with "|" so one list compares both.
  for (const auto& m : (*r)["modpacks"]) groups.push_back(m["id"].get<std::string>() + "|" + m["name"].get<std::string>());
  // Folder groups first, sorted by name; then the groups of instances not yet listed.
  // The Pack folder is no configured group's here, so the scan made it the local group
  // "local:Pack".
  EXPECT_EQ(groups, (std::vector<std::string>{"local:Pack|Pack", "pcl2|My PCL", "prism|Prism", "77|Seventy"}));
}

TEST_F(InstanceCommands, SavedDocumentKeepsSecretsTheAnswerHides) {
  auto stored = store_.load();
  // Real secrets go in through the store, the way the file would hold them.
  stored->accounts.push_back(Account{"acc", "Alex", {}, "official", "uuid", "real-token"});
  stored->launcher.curseforge_api_key = "real-key";
  ASSERT_TRUE(store_.save(*stored).has_value());

  // get_config's answer hides both secrets.
  auto shown = get_config(store_);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->dump().find("real-token"), std::string::npos);
  EXPECT_EQ(shown->dump().find("real-key"), std::string::npos);

  // The page sends the answer back with its placeholders, decoded as save_config_command's
  // argument.
  auto page = decode_arg<AppConfig>("save_config_command",
                                    CommandArgs::from_json(json::Value::from_nlohmann(
                                        nlohmann::ordered_json{{"config", *shown}})),
                                    "config");
  ASSERT_TRUE(page.has_value()) << page.error();
  page->launcher.dark_mode = false;
  // The save restores the stored secrets before writing and answers null; only dark_mode changes.
  auto saved = save_config_command(store_, *page);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  auto after = store_.read_raw();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->launcher.dark_mode);
  EXPECT_EQ(after->accounts.at(0).access_token, "real-token");
  EXPECT_EQ(after->launcher.curseforge_api_key, "real-key");
}

TEST_F(InstanceCommands, ResetWritesDefaultsAndAnswersThem) {
  // Reset answers the defaults it wrote, with skin "default" as a new document has it.
  auto r = reset_config_command(store_);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE((*r)["instances"].empty());
  EXPECT_EQ((*r)["launcher"]["skin"], "default");
  EXPECT_TRUE(store_.read_raw()->instances.empty());
  // The stored document has no instances, but the instance folders are still on disk and the next
  // get_config scans them in.
  EXPECT_EQ(instance_names(*get_config(store_)), (std::vector<std::string>{"One", "Two"}));
}

// A delete or discard takes the instance's folder out of its place while it holds the
// configuration's lock, and removes it only after: a removal that fails is logged, the folder
// stays out of every listing, and the next start removes it.
TEST_F(InstanceCommands, ARemovedFolderIsSetAsideFirstAndGoesAfterwards) {
  struct Case {
    const char* name;
    // A SetAsideRemoval gets the store directory and the set-aside tree, and returns whether
    // removing the tree worked.
    std::function<CommandResult(ConfigStore&, vornic::platform::PathLocks&, const SetAsideRemoval&)> run;
    bool keeps_record;
  } cases[] = {
      {"delete",
       [](ConfigStore& s, vornic::platform::PathLocks& l, const SetAsideRemoval& r) {
         return delete_instance_command(s, l, 2, r);
       },
       false},
      {"discard",
       [](ConfigStore& s, vornic::platform::PathLocks& l, const SetAsideRemoval& r) {
         return discard_partial_instance_command(s, l, 2, true, r);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox& sandbox = sandbox_;
    std::vector<std::string> log;
    // The store's log lines are collected so the removal failure can be found.
    ConfigStore store{sandbox.root(), [&](std::string_view line) { log.emplace_back(line); }};
    LauncherSandbox::write(sandbox.config_file(),
                           config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Two", "g", "Pack") + "]",
                                       R"([{"id":"g","name":"Pack","icon":""}])"));
    const fs::path two = sandbox.store() / "Pack" / "Two";
    // Two is made again in each case, since the previous case moved it aside.
    LauncherSandbox::make_complete_instance(two);
    std::vector<fs::path> trees;
    // Checks the folder was moved before the removal runs and still holds its files, then fails.
    auto failing = [&](const fs::path& store_dir, const fs::path& tree) -> TextResult<void> {
      EXPECT_EQ(store_dir, sandbox.store());
      EXPECT_FALSE(fs::exists(two)) << "the folder is out of its place before the removal";
      EXPECT_TRUE(fs::exists(tree / "libraries" / "a" / "lib.jar"));
      trees.push_back(tree);
      return text_error("boom");
    };
    // The command succeeds though its removal fails; the failure is only logged.
    auto r = c.run(store, locks_, failing);
    ASSERT_TRUE(r.has_value()) << r.error();
    // The removal runs after the command returns, so the test waits for the worker before
    // checking.
    store.set_aside_removals().wait_until_idle();
    ASSERT_EQ(trees.size(), 1u);
    // The tree sits directly under .quenvar-deleted in the store.
    EXPECT_EQ(trees[0].parent_path(), sandbox.store() / ".quenvar-deleted");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "删除实例目录 " + trees[0].string() + " 失败: boom"),
              log.end());

    // Out of every listing: not an instance, not a group, not a failed instance to clean up.
    auto listed = get_config(store);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    const std::vector<std::string> kept = c.keeps_record ? std::vector<std::string>{"One", "Two"}
                                                         : std::vector<std::string>{"One"};
    EXPECT_EQ(instance_names(*listed), kept);
    auto groups = get_local_modpacks_command(store);
    ASSERT_TRUE(groups.has_value()) << groups.error();
    // .quenvar-deleted does not turn up as a group.
    EXPECT_EQ((*groups)["modpacks"].dump(), R"([{"id":"g","name":"Pack","icon":""}])");
    auto cleanup = cleanup_error_instances_command(store, locks_, false);
    ASSERT_TRUE(cleanup.has_value()) << cleanup.error();
    EXPECT_EQ(cleanup->dump(), R"({"processed":[],"deleted":false})");
    // The failed removal left the tree in place.
    ASSERT_TRUE(fs::exists(trees[0]));

    // The next start removes it.
    remove_set_aside_leftovers(store);
    store.set_aside_removals().wait_until_idle();
    EXPECT_FALSE(fs::exists(trees[0]));
    EXPECT_TRUE(fs::exists(sandbox.store() / "Pack" / "One" / "libraries"));
  }
}

// While a delete removes an instance's folder, the commands of every other instance go on: the
// removal runs after the delete has let the configuration's lock go. The removal here is held
// until they are done; a bound far above any machine's need only ends a hang.
TEST(InstanceDeleteRemovalRaces, OtherCommandsCompleteWhileTheFolderIsRemoved) {
  constexpr auto kPatience = std::chrono::minutes(3);
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  vornic::platform::PathLocks locks;
  LauncherSandbox::write(sandbox.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Two", "g", "Pack") + "," +
                                         instance(3, "Three", "g", "Pack") + "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  for (const char* name : {"One", "Two", "Three"}) LauncherSandbox::make_complete_instance(sandbox.store() / "Pack" / name);

  std::promise<fs::path> removing;
  std::promise<void> finish;
  std::shared_future<void> finished = finish.get_future().share();
  // Reports the tree, waits for the test to release it and only then removes it for real.
  auto held = [&](const fs::path& store_dir, const fs::path& tree) {
    removing.set_value(tree);
    finished.wait();
    return remove_set_aside_tree(store_dir, tree);
  };
  // The delete runs on its own thread because its removal blocks until finish is set.
  auto deleting = std::async(std::launch::async, [&] { return delete_instance_command(store, locks, 1, held); });
  auto removal_started = removing.get_future();
  // Once the removal has started, the delete has let go of the configuration's lock.
  ASSERT_EQ(removal_started.wait_for(kPatience), std::future_status::ready);
  const fs::path tree = removal_started.get();

  struct Other {
    const char* name;
    std::function<CommandResult()> run;
  };
  const Other others[] = {
      {"a load", [&] { return get_config(store); }},
      {"a save",
       [&]() -> CommandResult {
         auto config = store.load();
         if (!config) return tl::unexpected(config.error());
         config->launcher.dark_mode = false;
         return save_config_command(store, std::move(*config));
       }},
      {"a repair's partial failure",
       [&]() -> CommandResult {
         auto set = set_instance_partial_failure(store, "Two", 1, std::nullopt);
         if (!set) return tl::unexpected(set.error());
         return nullptr;
       }},
      {"the failure record discarded", [&] { return discard_partial_instance_command(store, locks, 2, false); }},
      {"the group list", [&] { return get_local_modpacks_command(store); }},
      {"the clean-up", [&] { return cleanup_error_instances_command(store, locks, false); }},
      {"another delete", [&] { return delete_instance_command(store, locks, 3); }},
  };
  for (const Other& other : others) {
    SCOPED_TRACE(other.name);
    auto done = std::async(std::launch::async, other.run);
    // A command still waiting at the bound means it waited for the removal; the loop stops so the
    // rest do not hang too.
    if (done.wait_for(kPatience) != std::future_status::ready) {
      ADD_FAILURE() << other.name << " waited for the removal";
      break;
    }
    auto r = done.get();
    EXPECT_TRUE(r.has_value()) << r.error();
  }
  // The removal is still held, so its tree must still be whole.
  EXPECT_TRUE(fs::exists(tree / "libraries")) << "the removal was still held";
  finish.set_value();

  // The delete's answer lists Two and Three because it was made before the other delete of 3.
  auto deleted = deleting.get();
  ASSERT_TRUE(deleted.has_value()) << deleted.error();
  EXPECT_EQ(instance_names(*deleted), (std::vector<std::string>{"Two", "Three"}));
  store.set_aside_removals().wait_until_idle();
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_FALSE(fs::exists(sandbox.store() / "Pack" / "One"));
  EXPECT_FALSE(fs::exists(sandbox.store() / "Pack" / "Three"));
  EXPECT_EQ(instance_names(*get_config(store)), std::vector<std::string>{"Two"});
  // The save made while the removal was held was kept.
  EXPECT_FALSE(store.read_raw()->launcher.dark_mode);
}

// A delete, a clean-up with delete and the start answer (or return) once the folders are out of
// their places; the trees go after, beside whatever runs next. Each removal here is held until
// the test has its answer; a bound far above any machine's need only ends a hang. The start
// removes only the trees it listed: one a delete sets aside meanwhile is that delete's.
TEST(SetAsideRemovalRaces, EachAnswerArrivesBeforeTheRemovalEnds) {
  constexpr auto kPatience = std::chrono::minutes(3);
  struct Case {
    const char* name;
    std::function<CommandResult(ConfigStore&, vornic::platform::PathLocks&, const SetAsideRemoval&)> run;
    std::vector<std::string> left;  // the instances listed after it
  } cases[] = {
      {"delete",
       [](ConfigStore& s, vornic::platform::PathLocks& l, const SetAsideRemoval& r) {
         return delete_instance_command(s, l, 1, r);
       },
       {"Two"}},
      {"clean-up with delete",
       [](ConfigStore& s, vornic::platform::PathLocks& l, const SetAsideRemoval& r) {
         return cleanup_error_instances_command(s, l, true, r);
       },
       {"Two"}},
      {"the start",
       [](ConfigStore& s, vornic::platform::PathLocks&, const SetAsideRemoval& r) -> CommandResult {
         remove_set_aside_leftovers(s, r);
         return nullptr;
       },
       {"One", "Two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    {
      LauncherSandbox sandbox;
      ConfigStore store{sandbox.root()};
      vornic::platform::PathLocks locks;
      LauncherSandbox::write(sandbox.config_file(),
                             config_text("[" + instance(1, "One", "g", "Pack") + "," + instance(2, "Two", "g", "Pack") + "]",
                                         R"([{"id":"g","name":"Pack","icon":""}])"));
      // One is incomplete so the clean-up case removes it, while Two is complete.
      LauncherSandbox::make_incomplete_instance(sandbox.store() / "Pack" / "One");
      LauncherSandbox::make_complete_instance(sandbox.store() / "Pack" / "Two");
      // A tree left under .quenvar-deleted, as a killed launcher would leave it.
      const fs::path left_by_a_kill = sandbox.store() / ".quenvar-deleted" / "0123456789abcdef";
      LauncherSandbox::make_complete_instance(left_by_a_kill);

      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      std::mutex mutex;
      std::vector<fs::path> held_trees;
      // The removal may run on a worker thread, so the list is guarded by the mutex. Each removal
      // waits until released.
      auto held = [&](const fs::path& store_dir, const fs::path& tree) {
        {
          std::lock_guard lock(mutex);
          held_trees.push_back(tree);
        }
        released.wait();
        return remove_set_aside_tree(store_dir, tree);
      };
      auto answering = std::async(std::launch::async, [&] { return c.run(store, locks, held); });
      // The answer must come while every removal is still held.
      const bool answered = answering.wait_for(kPatience) == std::future_status::ready;
      EXPECT_TRUE(answered) << "the answer waited for the removal";
      if (answered) {
        auto answer = answering.get();
        ASSERT_TRUE(answer.has_value()) << answer.error();
        // One is out of its place exactly when the case removed it, that is when one name is left.
        EXPECT_EQ(fs::exists(sandbox.store() / "Pack" / "One"), c.left.size() == 2) << "out of its place at the answer";
        auto listed = get_config(store);
        ASSERT_TRUE(listed.has_value()) << listed.error();
        EXPECT_EQ(instance_names(*listed), c.left);
        // A delete meanwhile sets its own folder aside; its tree is not the start's to remove.
        auto other = delete_instance_command(store, locks, 2);
        ASSERT_TRUE(other.has_value()) << other.error();
      }
      release.set_value();
      // Releases first, so an answer that is stuck can finish and its thread be joined.
      if (!answered) (void)answering.get();
      store.set_aside_removals().wait_until_idle();
      // Each case holds one removal: the start's leftover or the case's own instance folder.
      EXPECT_EQ(held_trees.size(), 1u);
      if (c.name == std::string_view("the start")) {
        EXPECT_EQ(held_trees, std::vector<fs::path>{left_by_a_kill});
      } else if (!held_trees.empty()) {
        EXPECT_EQ(held_trees[0].parent_path(), sandbox.store() / ".quenvar-deleted");
        EXPECT_NE(held_trees[0], left_by_a_kill);
      }
      for (const fs::path& tree : held_trees) EXPECT_FALSE(fs::exists(tree));
      // The other delete removed Two's folder with the default removal.
      EXPECT_FALSE(fs::exists(sandbox.store() / "Pack" / "Two"));
    }
    ::testing::internal::GetCapturedStderr();
  }
}

// A folder that cannot be set aside is not removed, and the document is left as it was.
TEST_F(InstanceCommands, AFolderThatCannotBeSetAsideStaysWithItsRecord) {
  // Record 2 has a partial failure, so a changed document would show in that field.
  LauncherSandbox::write(sandbox_.config_file(),
                         config_text("[" + instance(1, "One", "g", "Pack") + "," +
                                         R"({"id":2,"name":"Pack","version":"v","game_version":"g","instance_name":"Two",)"
                                         R"("modpack_id":"g","install_state":"installed","partial_failure":{"failure_count":1}})" +
                                         "]",
                                     R"([{"id":"g","name":"Pack","icon":""}])"));
  // The set-aside folder cannot be made: a file holds its name.
  LauncherSandbox::write(sandbox_.store() / ".quenvar-deleted", "in the way");
  const fs::path two = sandbox_.store() / "Pack" / "Two";
  const std::string before = LauncherSandbox::read(sandbox_.config_file());
  // The message for "file exists", with which both errors end since a file holds the set-aside
  // folder's name.
  const std::string system_words = std::error_code(EEXIST, std::generic_category()).message();
  struct Case {
    const char* name;
    std::function<CommandResult()> run;
    std::string error;
  } cases[] = {
      {"delete", [&] { return delete_instance_command(store_, locks_, 2); },
       "删除实例目录失败 " + two.string() + ": " + system_words},
      {"discard", [&] { return discard_partial_instance_command(store_, locks_, 2, true); },
       "删除失败实例目录失败: " + system_words},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    // The folder keeps its files, and both records, including the partial failure, remain.
    EXPECT_TRUE(fs::exists(two / "libraries" / "a" / "lib.jar"));
    auto stored = store_.read_raw();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->instances.size(), 2u);
    EXPECT_TRUE(stored->instances[1].partial_failure.has_value());
  }
}

// What a killed launcher left in the set-aside folder is no instance or group, and the next
// start removes it without following a link out of the store.
TEST_F(InstanceCommands, TheNextStartRemovesWhatAKilledLauncherSetAside) {
  const fs::path left = sandbox_.store() / ".quenvar-deleted" / "0123456789abcdef";
  // The leftover tree holds a complete instance both in itself and in a sub-folder, and also a
  // link to a folder outside the store.
  LauncherSandbox::make_complete_instance(left / "Three");
  LauncherSandbox::make_complete_instance(left);
  const fs::path outside = sandbox_.base() / "outside";
  LauncherSandbox::write(outside / "saves" / "w" / "level.dat", "world");
  fs::create_directory_symlink(outside, left / "linked");
  // With no group configured the store is scanned as the fallback group's folder.
  LauncherSandbox::write(sandbox_.config_file(), config_text("[]", "[]"));
  auto listed = get_config(store_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // Only the fixture's folders are listed, nothing from the leftover tree.
  EXPECT_EQ(instance_names(*listed), (std::vector<std::string>{"One", "Two"}));
  auto groups = get_local_modpacks_command(store_);
  ASSERT_TRUE(groups.has_value()) << groups.error();
  EXPECT_EQ((*groups)["modpacks"].dump().find("quenvar-deleted"), std::string::npos) << groups->dump();

  // Removing the leftover must not follow the link, so the world outside keeps its content.
  remove_set_aside_leftovers(store_);
  store_.set_aside_removals().wait_until_idle();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(LauncherSandbox::read(outside / "saves" / "w" / "level.dat"), "world");
}

// The group folder is a symbolic link to a folder outside the store: whatever reaches an
// instance through it must leave the real folder, worlds included, untouched.
TEST(InstanceDeleteThroughLink, NothingOutsideTheStoreIsRemovedOrWritten) {
  struct Case {
    const char* name;
    std::function<CommandResult(ConfigStore&, vornic::platform::PathLocks&)> run;
  };
  const std::vector<Case> cases = {
      {"delete", [](ConfigStore& s, vornic::platform::PathLocks& l) { return delete_instance_command(s, l, 1); }},
      {"discard",
       [](ConfigStore& s, vornic::platform::PathLocks& l) { return discard_partial_instance_command(s, l, 1, true); }},
      {"cleanup",
       [](ConfigStore& s, vornic::platform::PathLocks& l) { return cleanup_error_instances_command(s, l, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    {
      LauncherSandbox sandbox;
      ConfigStore store{sandbox.root()};
      vornic::platform::PathLocks locks;
      fs::path outside = sandbox.base() / "outside";
      // The real instance lives outside the store, incomplete so the clean-up would choose it,
      // with a world in its saves folder.
      LauncherSandbox::make_incomplete_instance(outside / "One");
      LauncherSandbox::write(outside / "One" / "saves" / "w" / "level.dat", "world");
      fs::create_directories(sandbox.store());
      // The group folder Pack is a link to that outside folder.
      fs::create_directory_symlink(outside, sandbox.store() / "Pack");
      LauncherSandbox::write(sandbox.config_file(),
                             config_text("[" + instance(1, "One", "g", "Pack") + "]",
                                         R"([{"id":"g","name":"Pack","icon":""}])"));
      // The load and the group list run first, since the scan and the metadata file they may write
      // would also reach through the link.
      ASSERT_TRUE(get_config(store).has_value());
      auto listed = get_local_modpacks_command(store);
      ASSERT_TRUE(listed.has_value()) << listed.error();
      (void)c.run(store, locks);
      EXPECT_EQ(LauncherSandbox::read(outside / "One" / "saves" / "w" / "level.dat"), "world");
      EXPECT_TRUE(fs::exists(outside / "One" / "versions"));
      // No group metadata file may be written through the link into the outside folder.
      EXPECT_FALSE(fs::exists(outside / ".quenvar-modpack.json"));
    }
    ::testing::internal::GetCapturedStderr();
  }
}

}  // namespace
}  // namespace quenvar
