/*
 * Tests ConfigStore end to end inside a LauncherSandbox: first start, parse failures and backups,
 * recomputed paths, id exhaustion, the repair helpers, updates from concurrent threads, failed
 * edits, the store's own root, the instance-deleted check, raw reads during a write, and the
 * startup sweep of dead temporary files. Most tests give the store a stderr log sink and capture
 * stderr through gtest, so that the log lines can be matched. Two tests fork a child process: one
 * to set a file size limit without limiting the test runner, one to obtain a process id under
 * which nothing runs.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/config/config_repair.h"
#include "src/config/config_store.h"
#include "src/config/dead_temp_files.h"
#include "src/config/instance_dirs.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;

// Builds one instance record without install state, progress or partial failure, so the decoder's
// defaults apply. folder becomes instance_name and group becomes modpack_id.
std::string stateless_instance(std::uint32_t id, std::string_view folder, std::string_view group, std::string_view name = "N") {
  return "{\"id\":" + std::to_string(id) + R"(,"name":")" + std::string(name) +
         R"(","version":"v","game_version":"g","instance_name":")" + std::string(folder) +
         R"(","modpack_id":")" + std::string(group) + "\"}";
}

// With no config.json present, load writes the defaults, adds each complete instance found under
// the store folder and creates user-data. Here "Solo" is named after its folder, gets id 1 and is
// selected. The file is written with mode 0600.
TEST(LoadConfig, FirstStartWritesDefaultsWithInstancesFoundOnDisk) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::make_complete_instance(sandbox.store() / "Solo");
  ::testing::internal::CaptureStderr();
  auto config = store.load();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_NE(log.find("配置文件不存在，创建默认配置"), std::string::npos);
  EXPECT_NE(log.find("加载配置成功，账号数量: 0，实例数量: 1，整合包数量: 0"), std::string::npos) << log;
  ASSERT_EQ(config->instances.size(), 1u);
  EXPECT_EQ(config->instances[0].instance_name, "Solo");
  EXPECT_EQ(config->instances[0].name, "Solo");
  EXPECT_EQ(config->selected_instance_id, 1u);
  EXPECT_EQ(config->launcher.skin, "default");
  EXPECT_TRUE(fs::is_directory(sandbox.root() / "user-data"));
  struct stat st {};
  ASSERT_EQ(::stat(sandbox.config_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds access tokens
}

// A secret pasted into a field of the wrong kind: the log names the field, never the value.
TEST(LoadConfig, ParseErrorInTheLogNamesTheFieldNotTheValue) {
  // Each case swaps one valid value in config_text() for the secret, as a type or variant that
  // cannot be read. The load still succeeds on defaults. The parse error in the log must quote the
  // field name in backticks and must never contain the secret.
  const std::string secret = "sk-SECRET-0123456789";
  struct Case {
    std::string_view name;
    std::string from, to;  // replaced in a valid document
    std::string_view field;
  } cases[] = {
      {"string where a number belongs", R"("max_memory_mb":2048)", R"("max_memory_mb":")" + secret + "\"",
       "max_memory_mb"},
      {"unknown variant", R"({"type":"offline"})", R"({"type":")" + secret + "\"}", "type"},
      {"string where a boolean belongs", R"("dark_mode":true)", R"("dark_mode":")" + secret + "\"", "dark_mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox sandbox;
    ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
    std::string text = config_text();
    const std::size_t at = text.find(c.from);
    // This assertion makes a change to config_text() fail here, instead of quietly testing a
    // document that was never altered.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    LauncherSandbox::write(sandbox.config_file(), text);
    ::testing::internal::CaptureStderr();
    auto config = store.load();
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_NE(log.find("配置文件解析失败: "), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_NE(log.find("`" + std::string(c.field) + "`"), std::string::npos) << log;
  }
}

TEST(LoadConfig, BrokenFileIsSetAsideAndReplacedByDefaults) {
  struct Case {
    std::string_view name;
    std::string text;
  } cases[] = {
      {"empty object", "{}"},
      {"not JSON", "{\"launcher\": "},
      {"byte-order mark", "\xEF\xBB\xBF" + config_text()},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox sandbox;
    ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
    LauncherSandbox::write(sandbox.config_file(), c.text);
    ::testing::internal::CaptureStderr();
    auto config = store.load();
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_NE(log.find("配置文件解析失败: "), std::string::npos) << log;
    EXPECT_NE(log.find("，正在重置..."), std::string::npos) << log;
    // The backup holds exactly the bytes that were written, including the empty file.
    EXPECT_EQ(LauncherSandbox::read(sandbox.root() / "config.json.bak"), c.text);
    ::testing::internal::CaptureStderr();
    // A second load must parse the file the first load saved, which shows the reset wrote a
    // readable document.
    ASSERT_TRUE(store.load().has_value());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("配置文件解析成功"), std::string::npos);
  }
}

// A cut-short "config.json" holding accounts and an instance, whose copy cannot be written whole:
// it is the only copy of the player's records. The load runs on the defaults without saving over
// it and says so, a save is refused saying why, and once the player removes the file saving works
// again. Run in a process of its own, where a file size limit stands for a nearly full disk (the
// large copy fails, the small defaults would still fit).
TEST(LoadConfig, BrokenFileWhoseBackupFailsIsKeptWhole) {
  // Builds 800 offline accounts so that the document is more than twice the 16 KiB limit: a copy
  // of it cannot fit, while the small defaults can. The replace below targets the literal
  // "accounts":[], whose 13 characters appear in config_text's output.
  std::string accounts = "[";
  for (int n = 0; n < 800; ++n) {
    accounts += std::string(n ? "," : "") + R"({"type":"offline","id":"acc-)" + std::to_string(n) +
                R"(","username":"Player)" + std::to_string(n) + R"("})";
  }
  accounts += "]";
  std::string text = config_text("[" + stateless_instance(1, "Inst", "g") + "]");
  text.replace(text.find(R"("accounts":[])"), 13, "\"accounts\":" + accounts);
  // Dropping the last 20 bytes leaves the JSON unclosed, so the load takes the parse-failure path.
  text.resize(text.size() - 20);  // cut short
  constexpr rlim_t kFileSizeLimit = 16 * 1024;
  ASSERT_GT(text.size(), 2 * kFileSizeLimit);
  struct Case {
    std::string_view name;
    bool backup_is_a_folder;
    bool size_limit;
  } cases[] = {
      {"the backup's name is a folder with a file in it", true, false},
      {"too little room for the copy", false, true},
  };
  // The child process runs the load, one update, and a save after the file is moved, writing one
  // line per step into report. It then exits with 0, and the parent judges the report and the
  // files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox sandbox;
    LauncherSandbox::write(sandbox.config_file(), text);
    const fs::path backup = sandbox.root() / "config.json.bak";
    // A file inside the backup path makes config.json.bak a folder that is not empty, so the copy
    // cannot take that name. mine.txt is checked later to show the folder was left untouched.
    if (c.backup_is_a_folder) LauncherSandbox::write(backup / "mine.txt", "mine");
    const fs::path report = sandbox.base() / "report";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string lines;
      {
        // The sink collects the store's log lines in a string, which the child writes to report
        // for the parent to read.
        ConfigStore store{sandbox.root(), [&](std::string_view line) { lines += std::string(line) + "\n"; }};
        // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails with an error instead of
        // killing the child. The limit is set only in the child, so the test runner itself stays
        // unlimited.
        if (c.size_limit) {
          ::signal(SIGXFSZ, SIG_IGN);
          const rlimit limit{kFileSizeLimit, kFileSizeLimit};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        auto loaded = store.load();
        lines += std::string("load: ") + (loaded ? "defaults with " + std::to_string(loaded->accounts.size()) + " accounts" : loaded.error()) + "\n";
        // The edit returns Changed so that the store attempts a save. That save must be refused,
        // because the unreadable file was never backed up.
        auto saved = store.update([](AppConfig& config) -> TextResult<ConfigEdit> {
          config.launcher.dark_mode = false;
          return ConfigEdit::Changed;
        });
        lines += std::string("save: ") + (saved ? "saved" : saved.error()) + "\n";
        // The limit is lifted before the last save, so that save's outcome depends only on the
        // file having been moved away.
        if (c.size_limit) {
          const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
          ::setrlimit(RLIMIT_FSIZE, &none);
        }
        // The player takes the file away: saving works again.
        fs::rename(sandbox.config_file(), sandbox.base() / "moved.json");
        // With config.json moved, saving the loaded defaults must succeed, so the refusal holds
        // only while the unbacked file stands in place. If the load had failed, this line reports
        // refused.
        lines += std::string("after the file is moved: ") + (loaded && store.save(*loaded) ? "saved" : "refused") + "\n";
      }
      LauncherSandbox::write(report, lines);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string lines = LauncherSandbox::read(report);
    // moved.json must equal the cut-short text, which proves neither the load nor the refused save
    // wrote over it.
    EXPECT_EQ(LauncherSandbox::read(sandbox.base() / "moved.json"), text) << "kept whole through the load and the save";
    EXPECT_NE(lines.find("load: defaults with 0 accounts\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("备份无法解析的配置文件到 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("未保存默认配置"), std::string::npos) << lines;
    // Keeps the report only up to the end of the "save: " line, so a success message from the
    // later save after the move is not counted.
    const std::string kept_part = lines.substr(0, lines.find('\n', lines.find("save: ")));
    EXPECT_EQ(kept_part.find("配置文件保存成功"), std::string::npos) << lines;
    EXPECT_NE(lines.find("save: 配置文件 \"" + sandbox.config_file().string() + "\" 无法解析且未能备份"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("after the file is moved: saved\n"), std::string::npos) << lines;
    if (c.backup_is_a_folder) EXPECT_EQ(LauncherSandbox::read(backup / "mine.txt"), "mine");
    // No half-written copy is left beside it.
    for (const auto& entry : fs::directory_iterator(sandbox.root())) {
      // No temporary copy with ".download-" in its name may remain in the root after the failed
      // copy.
      EXPECT_EQ(entry.path().filename().string().find(".download-"), std::string::npos) << entry.path();
    }
  }
}

// A trailing 0xFF makes the file invalid UTF-8. Unlike a parse failure, this fails the load with a
// read error, leaves the file as it was and makes no backup.
TEST(LoadConfig, TextThatIsNotUtf8FailsAndIsLeftAlone) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  std::string bytes = config_text() + "\xFF";
  LauncherSandbox::write(sandbox.config_file(), bytes);
  auto config = store.load();
  ASSERT_FALSE(config.has_value());
  EXPECT_TRUE(config.error().starts_with("读取配置文件失败: ")) << config.error();
  EXPECT_EQ(LauncherSandbox::read(sandbox.config_file()), bytes);
  EXPECT_FALSE(fs::exists(sandbox.root() / "config.json.bak"));
}

// The "paths" object stored in the file is ignored and recomputed from the store's root. The
// unknown top-level key is dropped when the load saves the repaired config.
TEST(LoadConfig, PathsAreRecomputedAndUnknownKeysDropped) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::write(sandbox.config_file(),
                         config_text("[]", "[]",
                                     R"(,"paths":{"root_dir":"/elsewhere","modpacks_dir":"/x","user_data_dir":"/y","config_file":"/z"},"old_key":1)"));
  ASSERT_TRUE(store.load().has_value());
  std::string text = LauncherSandbox::read(sandbox.config_file());
  EXPECT_EQ(text.find("/elsewhere"), std::string::npos);
  EXPECT_EQ(text.find("old_key"), std::string::npos);
  EXPECT_NE(text.find(sandbox.root().string()), std::string::npos);
}

// A file named user-data blocks creating that directory. load still returns the config and only
// logs the failed save, so config.json is never written, and a direct save afterwards fails.
TEST(LoadConfig, SaveFailureIsOnlyLogged) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::write(sandbox.root() / "user-data", "a file where a directory belongs");
  ::testing::internal::CaptureStderr();
  auto config = store.load();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_NE(log.find("保存清理后的配置失败: Failed to create launcher directory "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(sandbox.config_file()));
  EXPECT_FALSE(store.save(*config).has_value());
}

// An instance already holds 4294967295, the largest u32 id. The new folder "New" is therefore not
// added and is only named in the log.
TEST(LoadConfig, NoInstanceIsAddedOnceIdsAreUsedUp) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::write(sandbox.config_file(), config_text("[" + stateless_instance(4294967295, "Last", "g") + "]"));
  LauncherSandbox::make_complete_instance(sandbox.store() / "New");
  ::testing::internal::CaptureStderr();
  auto config = store.load();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(config.has_value()) << config.error();
  ASSERT_EQ(config->instances.size(), 1u);  // a wrapped id 0 or 1 could name another instance
  EXPECT_NE(log.find("New"), std::string::npos) << log;
}

// complete_groups adds one Modpack per distinct non-blank modpack_id, in instance order. Each
// group takes the first instance's name, or that instance's folder when its name is blank, and its
// icon stays empty. Ids are compared exactly, so "42 " is a group of its own, named "c", while ""
// and "  " add none.
TEST(ConfigRepair, GroupsAreCompletedFromInstances) {
  AppConfig config;
  auto add = [&](std::string_view folder, std::string_view group, std::string_view name) {
    Instance i;
    i.instance_name = folder;
    i.modpack_id = group;
    i.name = name;
    config.instances.push_back(i);
  };
  add("a", "42", "Forty-two");
  add("b", "42", "Other");
  add("c", "42 ", "  ");
  add("d", "", "x");
  add("e", "  ", "x");
  complete_groups(config);
  std::vector<std::string> groups;
  for (const Modpack& m : config.modpacks) groups.push_back(m.id + "|" + m.name + "|" + m.icon);
  EXPECT_EQ(groups, (std::vector<std::string>{"42|Forty-two|", "42 |c|"}));
}

// Favourites B and D move ahead in their original order and A and C follow in theirs. "Z", a
// favourite with no instance, changes nothing.
TEST(ConfigRepair, FavouritesFirstKeepsOrderWithinEachClass) {
  std::vector<Instance> list(4);
  const char* names[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) list[i].instance_name = names[i];
  sort_instances_favorites_first(list, {"B", "D", "Z"});
  std::string order;
  for (const Instance& i : list) order += i.instance_name;
  EXPECT_EQ(order, "BDAC");
}

// The selected group is kept only when it equals an existing id exactly. An empty, blank-prefixed
// or unknown id falls back to "x", the first group. With no groups the selection is left as it is,
// and no instance gets selected.
TEST(ConfigRepair, SelectedGroupMustNameAGroupExactly) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string_view selected;
    std::string_view expected;
  } cases[] = {{"empty", "", "x"}, {"existing", "y", "y"}, {"blank before", " y", "x"}, {"unknown", "z", "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config = default_app_config();
    config.modpacks = {Modpack{"x", "X", ""}, Modpack{"y", "Y", ""}};
    config.selected_modpack_id = c.selected;
    repair_selections(config, {});
    EXPECT_EQ(config.selected_modpack_id, c.expected);
  }
  AppConfig none = default_app_config();
  none.selected_modpack_id = "kept";
  repair_selections(none, {});
  EXPECT_EQ(none.selected_modpack_id, "kept");
  EXPECT_FALSE(none.selected_instance_id.has_value());
}

// Instance 1's folder exists but has no game files, so the selection moves to instance 2, whose
// folder was made complete.
TEST(ConfigRepair, SelectedInstanceNeedsGameFiles) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  LauncherSandbox::write(sandbox.config_file(),
                         config_text("[" + stateless_instance(1, "Empty", "g") + "," + stateless_instance(2, "Full", "g") + "]", "[]",
                                     R"(,"selected_instance_id":1)"));
  LauncherSandbox::make_complete_instance(sandbox.store() / "N" / "Full");
  fs::create_directories(sandbox.store() / "N" / "Empty");
  auto config = store.load();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->selected_instance_id, 2u);
}

// Two threads each add 25 entries of a different kind through update. A final load finding 25
// accounts and 25 codes shows that no change overwrote another. Stderr is captured only to keep
// the log quiet.
TEST(UpdateConfig, ConcurrentChangesAllSurvive) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  ASSERT_TRUE(store.load().has_value());
  constexpr int kRounds = 25;
  ::testing::internal::CaptureStderr();
  auto accounts = std::thread([&store] {
    for (int i = 0; i < kRounds; ++i) {
      auto r = store.update([i](AppConfig& c) -> TextResult<ConfigEdit> {
        c.accounts.push_back(Account{"a" + std::to_string(i), "user", {}, "offline", {}, {}});
        return ConfigEdit::Changed;
      });
      ASSERT_TRUE(r.has_value()) << r.error();
    }
  });
  auto codes = std::thread([&store] {
    for (int i = 0; i < kRounds; ++i) {
      auto r = store.update([i](AppConfig& c) -> TextResult<ConfigEdit> {
        c.launcher.test_codes.push_back(LauncherTestCode{"t" + std::to_string(i), "code"});
        return ConfigEdit::Changed;
      });
      ASSERT_TRUE(r.has_value()) << r.error();
    }
  });
  accounts.join();
  codes.join();
  ::testing::internal::GetCapturedStderr();
  auto config = store.load();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->accounts.size(), std::size_t{kRounds});
  EXPECT_EQ(config->launcher.test_codes.size(), std::size_t{kRounds});
}

// The edit changes dark_mode but returns an error. update passes that text back and saves nothing,
// so the next load still reads the default true.
TEST(UpdateConfig, FailedChangeSavesNothing) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  ASSERT_TRUE(store.load().has_value());
  auto r = store.update([](AppConfig& c) -> TextResult<ConfigEdit> {
    c.launcher.dark_mode = false;
    return text_error("no");
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "no");
  EXPECT_TRUE(store.load()->launcher.dark_mode);
}

// The sandbox's root is where the running executable lies; a store made for another root must
// neither read nor write there.
TEST(ConfigStorePlaces, ReadsAndWritesOnlyUnderItsOwnRoot) {
  // The sandbox's own config.json names "Elsewhere" with id 7, while own-root's file names "Here"
  // in group "Pack". The checks below show that only own-root's file is read and only own-root
  // receives files.
  LauncherSandbox sandbox;
  const fs::path own = sandbox.base() / "own-root";
  LauncherSandbox::write(sandbox.config_file(), config_text("[" + stateless_instance(7, "Elsewhere", "g") + "]"));
  LauncherSandbox::write(own / "config.json", config_text("[" + stateless_instance(1, "Here", "g", "Pack") + "]",
                                                          R"([{"id":"g","name":"Pack","icon":""}])"));
  ConfigStore store{own, vornic::platform::stderr_log_sink()};
  EXPECT_EQ(store.root().value(), own);
  EXPECT_EQ(store.config_file().value(), own / "config.json");
  EXPECT_EQ(store.paths().modpacks_dir, (own / ".modpacks").string());

  auto raw = store.read_raw();
  ASSERT_TRUE(raw.has_value()) << raw.error();
  ASSERT_EQ(raw->instances.size(), 1u);
  EXPECT_EQ(raw->instances[0].instance_name, "Here");
  // read_raw returns the file's record without the repairs that load applies, but fills in paths
  // from the store when the file has none.
  EXPECT_EQ(raw->paths.root_dir, own.string()) << "a record without paths gets the store's";

  ::testing::internal::CaptureStderr();
  auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_TRUE(store.save(*loaded).has_value());
  // The directory is built as root/.modpacks/<group name>/<instance folder>. Id 7 exists only in
  // the other root's file, so this store does not know it.
  auto dir = resolve_instance_dir(store, 1);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(*dir, own / ".modpacks" / "Pack" / "Here");
  EXPECT_EQ(resolve_instance_dir(store, 7).error(), "实例 ID 7 不存在");

  EXPECT_TRUE(fs::is_directory(own / "user-data"));
  EXPECT_NE(LauncherSandbox::read(sandbox.config_file()).find("Elsewhere"), std::string::npos);
  EXPECT_FALSE(fs::exists(sandbox.store()));
  EXPECT_FALSE(fs::exists(sandbox.root() / "user-data"));
}

// What an operation finds once it holds the instance's lock: only a folder still standing lets
// it go on; anything else means a delete ran while it waited.
TEST(InstanceDirs, AFolderGoneBehindTheLockIsADeletedInstance) {
  // check_instance_not_deleted accepts only an existing directory. A missing path, a regular file
  // and a path under a file all give the same text.
  LauncherSandbox sandbox;
  const fs::path base = sandbox.base() / "instances";
  LauncherSandbox::write(base / "file", "not a folder");
  fs::create_directories(base / "folder");
  struct Case {
    const char* name;
    fs::path dir;
    bool present;
  } cases[] = {
      {"the folder is still there", base / "folder", true},
      {"the folder was removed", base / "removed", false},
      {"a file stands where the folder was", base / "file", false},
      {"its parent is a file", base / "file" / "inner", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = check_instance_not_deleted(c.dir);
    EXPECT_EQ(checked.has_value(), c.present);
    if (!c.present) {
      EXPECT_EQ(checked.error(), "实例目录不存在，实例可能已被删除");
    }
  }
}

TEST(ConfigStorePlaces, UnknownRootFailsLoadsAndRawReads) {
  LauncherSandbox sandbox;
  // With no root, root() and load() both report that the launcher's directory is unknown, while
  // read_raw gives its own, more general failure text.
  ConfigStore store{std::nullopt, vornic::platform::stderr_log_sink()};
  EXPECT_EQ(store.root().error(), "无法获取启动器所在目录");
  EXPECT_EQ(store.load().error(), "无法获取启动器所在目录");
  EXPECT_EQ(store.read_raw().error(), "读取实例配置失败");
}

// A raw read asked while a change is being written waits for the change: it never sees the
// file as a writer left it half way, only the record after the save.
TEST(ReadRawConfig, WaitsForAChangeInProgress) {
  // The update's edit first writes half the file, then waits until the reader thread has started,
  // so the reader calls read_raw while this update is still in progress. For seen to show
  // dark_mode false, read_raw must wait for the save.
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root(), vornic::platform::stderr_log_sink()};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.load().has_value());
  const std::string whole = LauncherSandbox::read(sandbox.config_file());

  std::mutex m;
  std::condition_variable cv;
  bool changing = false, reader_started = false;
  // seen starts as an error, so a reader that never ran fails the check on seen.
  TextResult<AppConfig> seen = text_error("not read");
  std::thread reader([&] {
    {
      std::unique_lock held(m);
      cv.wait(held, [&] { return changing; });
      reader_started = true;
    }
    cv.notify_all();
    seen = store.read_raw();
  });
  auto r = store.update([&](AppConfig& c) -> TextResult<ConfigEdit> {
    // What a reader would find mid-write if it did not wait for the store.
    LauncherSandbox::write(sandbox.config_file(), whole.substr(0, whole.size() / 2));
    {
      std::unique_lock held(m);
      changing = true;
      cv.notify_all();
      // The edit blocks until the reader has signalled that it is about to call read_raw, so that
      // call overlaps this update.
      cv.wait(held, [&] { return reader_started; });
    }
    c.launcher.dark_mode = false;
    return ConfigEdit::Changed;
  });
  reader.join();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_FALSE(seen->launcher.dark_mode);
}

// The start of the launcher takes what killed processes left half written in its own folders:
// "config.json"'s temporary file in the root, a group's metadata file's in a group folder. A live
// process's file, a player's file and anything deeper (an instance's, swept by its own next
// install) stay.
TEST(DeadTempFiles, TheStartTakesThoseOfDeadProcessesInTheRootsOwnFolders) {
  // A child process that exits at once and is reaped gives a process id under which nothing runs;
  // it serves as the dead owner in temporary file names. The test's own pid stands for a live
  // process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // reaped: no process runs under its id
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getpid());
  LauncherSandbox sandbox;
  struct Leftover {
    fs::path path;
    bool removed;
  } leftovers[] = {
      {sandbox.root() / ("config.json.download-" + dead + "-1.tmp"), true},
      {sandbox.root() / ("config.json.download-" + alive + "-2.tmp"), false},
      {sandbox.store() / ("x.download-" + dead + "-3.tmp"), true},
      {sandbox.store() / "Pack" / (".quenvar-modpack.json.download-" + dead + "-4.tmp"), true},
      {sandbox.store() / "Pack" / "mine.zip", false},
      {sandbox.store() / "Pack" / "Inst" / ("a.jar.download-" + dead + "-5.tmp"), false},
  };
  for (const Leftover& l : leftovers) LauncherSandbox::write(l.path, "partial");
  // The store is built with only a root and no log sink.
  ConfigStore store{sandbox.root()};
  remove_dead_temp_files(store);
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(l.path), !l.removed) << l.path;
}

}  // namespace
}  // namespace quenvar
