#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::write_file;
using fakes::dead_pid;
using fakes::Dlc;
using fakes::package;

// The player's options and a world folder, then the packages of DLC "df": v1 writes over the
// options and adds a mod, v2 writes the options again, adds a config and drops the mod; "v2 saves"
// is v2 with an entry where the instance has its saves folder, last, and "v2 below" one below the
// player's world file. DLC "dz" writes the options too.
struct DfInstance : Dlc {
  std::vector<std::string> lines;
  std::map<std::string, std::string> url;

  DfInstance() {
    url["v1"] = serve("v1.zip", package("df", "1.0", {{"options.txt", "df1 options"}, {"mods/old.jar", "df1 jar"}}));
    url["v2"] = serve("v2.zip", package("df", "2.0", {{"options.txt", "df2 options"}, {"config/dlc.cfg", "df2 cfg"}}));
    url["v2 saves"] = serve("v2s.zip", package("df", "2.0", {{"options.txt", "df2 options"},
                                                              {"config/dlc.cfg", "df2 cfg"},
                                                              {"saves", "not a folder"}}));
    url["v2 below"] = serve("v2b.zip", package("df", "2.0", {{"options.txt", "df2 options"},
                                                             {"saves/world/level.dat/x", "below a file"}}));
    url["z"] = serve("z.zip", package("dz", "1.0", {{"options.txt", "dz options"}}));
    reset();
  }
  // The instance as the player left it, before any DLC.
  void reset() {
    fs::remove_all(instance.dir);
    write_file(at("options.txt"), "player's options");
    write_file(at("saves/world/level.dat"), "world");
    lines.clear();
  }
  platform::LogSink log() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  // "+v1" installs, "uv2" updates, "-" disables, "+" enables, "r" removes, "E" is the player's
  // edit of the options; "+z", "-z" and "rz" install, disable and remove dz.
  Result<DownloadModpackResult> run(const std::string& step, const DlcChangeFaults& faults = {}) {
    if (step == "E") {
      write_file(at("options.txt"), "player's edit");
      return DownloadModpackResult{};
    }
    if (step == "+z") return install_dlc_package(client, events, instance, {"dz", url.at("z"), {}, false, 1700000000}, log(), faults);
    if (step == "-z") return set_dlc_enabled(instance, "dz", false, log(), faults);
    if (step == "rz") return remove_dlc(instance, "dz", log(), faults);
    if (step == "r") return remove_dlc(instance, "df", log(), faults);
    if (step == "-" || step == "+") return set_dlc_enabled(instance, "df", step == "+", log(), faults);
    return install_dlc_package(client, events, instance, {"df", url.at(step.substr(1)), {}, step[0] == 'u', 1700000000},
                               log(), faults);
  }
  void run_all(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      auto r = run(step);
      ASSERT_TRUE(r) << step << ": " << r.error().message;
    }
  }
  std::vector<std::string> set_aside_lines() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.find("覆盖前的原文件已移至") != std::string::npos) out.push_back(line);
    }
    return out;
  }
};

DlcChangeFaults full_disk_at_block(std::size_t failing) {
  auto blocks = std::make_shared<std::size_t>(0);
  DlcChangeFaults faults;
  faults.write_error = [blocks, failing] { return (*blocks)++ == failing ? ENOSPC : 0; };
  return faults;
}

DlcChangeFaults killed_at_step(std::size_t killed) {
  DlcChangeFaults faults;
  faults.proceed = [killed](std::size_t step) { return step < killed; };
  return faults;
}

// A failed install, update or enable leaves the instance, the package and the state as they
// were (a first install leaves no folder of the DLC), and a removal afterwards leaves what it
// leaves when the change was never tried. A file that cannot go where it belongs is named before
// anything is written.
TEST(DlcFailedChange, LeavesEverythingAsItWasAndTheRemovalAsAfterACleanInstall) {
  const std::string kSavesInTheWay = R"(创建 DLC 目标文件失败: "saves" 处是目录，DLC 的文件不会替换它)";
  const std::string kWorldFileInTheWay =
      R"(创建 DLC 目标目录失败: "saves/world/level.dat" 挡在 "saves/world/level.dat/x" 的路径上: 它不是目录)";
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::string failing;
    DlcChangeFaults faults;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an update whose entry meets a folder", {"+v1"}, "uv2 saves", {}, kSavesInTheWay},
      {"an install whose entry meets a folder", {}, "+v2 saves", {}, kSavesInTheWay},
      {"an install whose entry lies below the player's file", {}, "+v2 below", {}, kWorldFileInTheWay},
      {"an update whose entry lies below the player's file", {"+v1"}, "uv2 below", {}, kWorldFileInTheWay},
      // Blocks: the options, then the config.
      {"an update on a full disk", {"+v1"}, "uv2", full_disk_at_block(1),
       "写入 DLC 文件失败: .minecraft/config/dlc.cfg: No space left on device"},
      // Blocks: the edit kept (the original goes beside it by a rename), the options, then the config.
      {"an install over the player's edit on a full disk", {"+v1", "E"}, "+v2", full_disk_at_block(2),
       "写入 DLC 文件失败: .minecraft/config/dlc.cfg: No space left on device"},
      // Blocks: the options backed up again, the options, then the mod.
      {"an enable on a full disk", {"+v1", "-"}, "+", full_disk_at_block(2),
       "写入 DLC 文件失败: .minecraft/mods/old.jar: No space left on device"},
  };
  DfInstance clean;
  DfInstance t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clean.reset();
    ASSERT_NO_FATAL_FAILURE(clean.run_all(c.before));
    const bool installed = clean.present(".quenvar/dlc/df/state.json");
    if (installed) {
      ASSERT_NO_FATAL_FAILURE(clean.run_all({"r"}));
    }

    t.reset();
    ASSERT_NO_FATAL_FAILURE(t.run_all(c.before));
    const auto before = t.tree();
    const std::size_t lines_before = t.set_aside_lines().size();
    auto r = t.run(c.failing, c.faults);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(t.tree(), before);
    EXPECT_EQ(t.set_aside_lines().size(), lines_before) << "no line for a copy that is not there";
    EXPECT_EQ(t.present(".quenvar/dlc/df"), installed) << "a DLC folder without a state fails every later command";
    if (installed) {
      ASSERT_NO_FATAL_FAILURE(t.run_all({"r"}));
    }
    EXPECT_EQ(t.tree(), clean.tree());
    EXPECT_EQ(t.set_aside_lines().size(), clean.set_aside_lines().size());
  }
}

// An update killed before any of its steps is finished or undone by the next change of the
// instance, before that change does anything else, whatever the player did in between; the list
// of the DLC states only reads meanwhile. Each step is followed by two of the next changes, one
// of them after the player's edit.
TEST(DlcInterruptedChange, TheNextChangeFinishesOrUndoesItFirst) {
  const std::vector<std::string> nexts = {"+", "-", "r", "+v1", "uv2"};
  DfInstance clean;
  DfInstance t;
  bool finished = false;
  for (std::size_t killed = 0; !finished; ++killed) {
    for (bool edited : {false, true}) {
      const std::string next = nexts[(killed + (edited ? 2 : 0)) % nexts.size()];
      SCOPED_TRACE(fmt::format("killed before step {}, then {}{}", killed, edited ? "the player's edit, then " : "", next));
      t.reset();
      ASSERT_NO_FATAL_FAILURE(t.run_all({"+v1"}));
      if (t.run("uv2", killed_at_step(killed))) {
        finished = true;  // no step left to be killed before
        break;
      }
      const auto left = t.tree();
      auto listed = read_local_dlc_states(t.instance.dir);
      ASSERT_TRUE(listed) << listed.error().message;
      ASSERT_EQ(listed->size(), 1u);
      EXPECT_EQ(t.tree(), left) << "the list only reads";
      // The state is written last: once it is, the update is finished, else undone.
      const std::string version = (*listed)[0].version;
      ASSERT_TRUE(version == "1.0" || version == "2.0") << version;
      if (edited) {
        ASSERT_NO_FATAL_FAILURE(t.run_all({"E"}));
      }
      auto after = t.run(next);
      ASSERT_TRUE(after) << after.error().message;

      clean.reset();
      ASSERT_NO_FATAL_FAILURE(clean.run_all({"+v1"}));
      if (version == "2.0") {
        ASSERT_NO_FATAL_FAILURE(clean.run_all({"uv2"}));
      }
      if (edited) {
        ASSERT_NO_FATAL_FAILURE(clean.run_all({"E"}));
      }
      auto expected = clean.run(next);
      ASSERT_TRUE(expected) << expected.error().message;
      EXPECT_EQ(after->extracted_files, expected->extracted_files);
      EXPECT_EQ(t.tree(), clean.tree());
      EXPECT_EQ(t.set_aside_lines().size(), clean.set_aside_lines().size());
    }
  }
}

// An answer whose count the test does not compare.
constexpr std::uint64_t kAnswered = ~std::uint64_t{0};

// A disable or a removal killed at any of its steps is completed by the next change of the
// instance, never undone: after that change the instance, the packages and the states are what
// they are when the first was never killed, also where another DLC wrote over the same file, and
// nothing of the killed change stays (its record, the state it was taking away, a backup).
TEST(DlcInterruptedChange, AKilledDisableOrRemovalIsCompletedByTheNextChange) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::string killed;
    std::vector<std::vector<std::string>> nexts;
    std::size_t steps;  // where it can be killed: before each file it deletes, moves or writes, and each record write
  };
  const std::vector<Case> cases = {
      {"a disable", {"+v1"}, "-", {{"+"}, {"-"}, {"r"}, {"+v1", "r"}, {"uv2"}}, 8},
      {"a disable after the player's edit", {"+v1", "E"}, "-", {{"+"}, {"r"}}, 8},
      {"a removal", {"+v1"}, "r", {{"+v1", "r"}, {"+v1"}, {"r"}}, 9},
      {"a removal after the player's edit", {"+v1", "E"}, "r", {{"+v1", "r"}}, 9},
      {"a removal under another DLC's file", {"+v1", "+z"}, "r", {{"rz"}, {"+v1", "r", "rz"}}, 8},
      {"a disable under another DLC's file", {"+v1", "+z"}, "-", {{"rz", "r"}, {"+", "rz", "r"}}, 7},
  };
  DfInstance clean;
  DfInstance t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::map<std::string, std::string>> expected_trees;
    std::vector<std::vector<std::optional<std::uint64_t>>> expected_answers;  // nothing: refused
    std::vector<std::size_t> expected_lines;
    for (const auto& nexts : c.nexts) {
      clean.reset();
      ASSERT_NO_FATAL_FAILURE(clean.run_all(c.before));
      ASSERT_NO_FATAL_FAILURE(clean.run_all({c.killed}));
      std::vector<std::optional<std::uint64_t>> answers;
      for (const std::string& next : nexts) {
        auto r = clean.run(next);
        answers.push_back(r ? std::optional(r->extracted_files) : std::nullopt);
      }
      // The removal asked again completes the killed one and answers for it (how many files it
      // takes out depends on the kill: DlcInterruptedChange.ARemovalAskedAgainAnswersForTheOneItCompletes).
      if (c.killed == "r" && nexts.front() == "r") answers.front() = kAnswered;
      expected_trees.push_back(clean.tree());
      expected_answers.push_back(answers);
      expected_lines.push_back(clean.set_aside_lines().size());
    }
    // Each kill is followed by one of the next changes in turn.
    std::size_t kills = 0;
    for (std::size_t killed = 0; !::testing::Test::HasFatalFailure(); ++killed) {
      const std::size_t n = killed % c.nexts.size();
      SCOPED_TRACE(fmt::format("killed before step {}, then {}", killed, fmt::join(c.nexts[n], " ")));
      t.reset();
      ASSERT_NO_FATAL_FAILURE(t.run_all(c.before));
      if (t.run(c.killed, killed_at_step(killed))) break;  // no step left to be killed before
      ++kills;
      const auto left = t.tree();
      ASSERT_TRUE(read_local_dlc_states(t.instance.dir));
      EXPECT_EQ(t.tree(), left) << "the list only reads";
      std::vector<std::optional<std::uint64_t>> answers;
      for (const std::string& next : c.nexts[n]) {
        auto r = t.run(next);
        answers.push_back(r ? std::optional(r->extracted_files) : std::nullopt);
      }
      if (c.killed == "r" && c.nexts[n].front() == "r" && answers.front()) answers.front() = kAnswered;
      EXPECT_EQ(answers, expected_answers[n]);
      EXPECT_EQ(t.tree(), expected_trees[n]);
      EXPECT_EQ(t.set_aside_lines().size(), expected_lines[n]);
    }
    EXPECT_GE(kills, c.steps) << "the change has a step before each file it changes";
  }
}

// A removal killed at any of its steps, asked again, completes the removal and answers for it:
// the version and package of the state it began from, and the files the completion took out (the
// DLC's files that still held its bytes). Any other command over the DLC then finds it not
// installed, as a removal asked once more does.
TEST(DlcInterruptedChange, ARemovalAskedAgainAnswersForTheOneItCompletes) {
  DfInstance clean;
  ASSERT_NO_FATAL_FAILURE(clean.run_all({"+v1", "r"}));
  DfInstance t;
  const std::vector<std::pair<std::string, std::string>> df_files = {{"options.txt", "df1 options"},
                                                                    {"mods/old.jar", "df1 jar"}};
  std::size_t kills = 0;
  for (std::size_t killed = 0;; ++killed) {
    SCOPED_TRACE(fmt::format("killed before step {}", killed));
    t.reset();
    ASSERT_NO_FATAL_FAILURE(t.run_all({"+v1"}));
    const std::string package = dlc_package_path(t.instance.dir, "df").string();
    if (t.run("r", killed_at_step(killed))) break;
    ++kills;
    std::uint64_t holding = 0;
    for (const auto& [path, bytes] : df_files) holding += t.present(path) && t.content(path) == bytes ? 1 : 0;

    auto again = t.run("r");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->version, "1.0");
    EXPECT_EQ(again->source_url, package);
    EXPECT_EQ(again->extracted_files, holding);
    EXPECT_EQ(t.tree(), clean.tree());
    for (const std::string& next : {"-", "+", "r"}) {
      auto r = t.run(next);
      ASSERT_FALSE(r) << next;
      EXPECT_TRUE(r.error().message.starts_with("读取 DLC 状态失败 ")) << next << ": " << r.error().message;
    }
  }
  EXPECT_GE(kills, 2u);
}

// A disable killed while it wrote its state leaves the state's temporary file, named for the
// killed process: the next change, which completes the disable, takes it away.
TEST(DlcInterruptedChange, TheStateFileThatAKilledDisableWroteHalfGoes) {
  DfInstance clean;
  ASSERT_NO_FATAL_FAILURE(clean.run_all({"+v1", "-", "+"}));
  DfInstance t;
  ASSERT_NO_FATAL_FAILURE(t.run_all({"+v1"}));
  ASSERT_FALSE(t.run("-", killed_at_step(0)));  // the disabled state is its first write
  const fs::path half = dlc_state_dir(t.instance.dir, "df") / fmt::format("state.json.download-{}-3.tmp", dead_pid());
  write_file(half, "{\"format_version\":1,");
  auto enabled = t.run("+");
  ASSERT_TRUE(enabled) << enabled.error().message;
  EXPECT_EQ(enabled->extracted_files, 2u);
  EXPECT_FALSE(fs::exists(half));
  EXPECT_EQ(t.tree(), clean.tree());
}

// An update that fails where the player cannot write (a folder the game made as another user, a
// read-only mount) is undone wherever it can be: a place that still holds what was kept needs no
// write; a place that cannot be put back does not keep the others (the cached package, the
// state) as the update left them; the answer is the update's failure, then the first place that
// could not be put back; and the next change, once the place can be written, finishes the undo
// before it does its own.
TEST(DlcFailedChange, AnUndoPutsBackEveryPlaceItCanAndTheNextChangeTheRest) {
  // The options cannot be written, nor anything beside them.
  auto options_refused = [](DlcChangeFaults faults) {
    faults.put_back_error = [](const fs::path& place) {
      return place.parent_path().filename() == "inst" && !place.filename().string().starts_with(".") ? EACCES : 0;
    };
    return faults;
  };
  struct Case {
    std::string name;
    DlcChangeFaults faults;
    std::string error;  // "{inst}" for the instance's folder
    std::string options_left;
  };
  // Blocks of v1 to v2: the options, then the config.
  const std::vector<Case> cases = {
      {"failing at the options, which still hold what was kept", options_refused(full_disk_at_block(0)),
       "写入 DLC 文件失败: .minecraft/options.txt: No space left on device", "df1 options"},
      {"failing after the options were written", options_refused(full_disk_at_block(1)),
       "写入 DLC 文件失败: .minecraft/config/dlc.cfg: No space left on device；恢复中断的 DLC 操作失败 "
       "{inst}/options.txt: Permission denied",
       "df2 options"},
  };
  DfInstance clean;
  ASSERT_NO_FATAL_FAILURE(clean.run_all({"+v1", "-"}));
  DfInstance t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.reset();
    ASSERT_NO_FATAL_FAILURE(t.run_all({"+v1"}));
    auto before = t.tree();
    auto r = t.run("uv2", c.faults);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, fmt::format(fmt::runtime(c.error), fmt::arg("inst", t.instance.dir.string())));
    EXPECT_EQ(t.content("options.txt"), c.options_left);
    // Everything else is as it was: the package, the state, the mod, no config.
    auto after = t.tree();
    for (auto* tree : {&before, &after}) {
      tree->erase("options.txt");
      std::erase_if(*tree, [](const auto& entry) { return entry.first.starts_with(".quenvar/dlc/df/unfinished/"); });
    }
    EXPECT_EQ(after, before);

    auto next = t.run("-");
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->extracted_files, 2u);
    EXPECT_EQ(t.tree(), clean.tree());
  }
}

// A record that cannot be written stops the change before it touched anything, and the answer
// names the record's file.
TEST(DlcFailedChange, ARecordThatCannotBeWrittenIsNamed) {
  for (const std::string& change : {"+v1", "-", "r"}) {
    SCOPED_TRACE(change);
    DfInstance t;
    if (change != "+v1") {
      ASSERT_NO_FATAL_FAILURE(t.run_all({"+v1"}));
    }
    const auto before = t.tree();
    DlcChangeFaults full;
    full.record_error = [] { return ENOSPC; };
    auto r = t.run(change, full);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              fmt::format("记录 DLC 操作失败: cannot write {}: No space left on device",
                          (dlc_state_dir(t.instance.dir, "df") / "unfinished" / "record").string()));
    EXPECT_EQ(t.tree(), before);
    auto again = t.run(change);
    ASSERT_TRUE(again) << again.error().message;
  }
}

}  // namespace
}  // namespace vornic::packs
