#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc_operations.h"
#include "vornic-packs/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::write_file;
using fakes::Dlc;
using fakes::package;

// The player's options and a world folder, then the packages of DLC "df": v1 writes over the
// options and adds a mod, v2 writes the options again, adds a config and drops the mod; "v2 saves"
// is v2 with an entry where the instance has its saves folder, last.
struct DfInstance : Dlc {
  std::vector<std::string> lines;
  std::map<std::string, std::string> url;

  DfInstance() {
    url["v1"] = serve("v1.zip", package("df", "1.0", {{"options.txt", "df1 options"}, {"mods/old.jar", "df1 jar"}}));
    url["v2"] = serve("v2.zip", package("df", "2.0", {{"options.txt", "df2 options"}, {"config/dlc.cfg", "df2 cfg"}}));
    url["v2 saves"] = serve("v2s.zip", package("df", "2.0", {{"options.txt", "df2 options"},
                                                              {"config/dlc.cfg", "df2 cfg"},
                                                              {"saves", "not a folder"}}));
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
  // edit of the options.
  Result<DownloadModpackResult> run(const std::string& step, const DlcChangeFaults& faults = {}) {
    if (step == "E") {
      write_file(at("options.txt"), "player's edit");
      return DownloadModpackResult{};
    }
    if (step == "r") return remove_dlc(instance, "df", log());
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
  return {{}, [blocks, failing] { return (*blocks)++ == failing ? ENOSPC : 0; }};
}

DlcChangeFaults killed_at_step(std::size_t killed) {
  return {[killed](std::size_t step) { return step < killed; }, {}};
}

// A failed install, update or enable leaves the instance, the package and the state as they
// were, and a removal afterwards leaves what it leaves when the change was never tried.
TEST(DlcFailedChange, LeavesEverythingAsItWasAndTheRemovalAsAfterACleanInstall) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::string failing;
    DlcChangeFaults faults;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an update whose entry meets a folder", {"+v1"}, "uv2 saves", {}, "写入 DLC 文件失败: .minecraft/saves: Is a directory"},
      {"an install whose entry meets a folder", {}, "+v2 saves", {}, "写入 DLC 文件失败: .minecraft/saves: Is a directory"},
      // Blocks: the options, then the config.
      {"an update on a full disk", {"+v1"}, "uv2", full_disk_at_block(1),
       "写入 DLC 文件失败: .minecraft/config/dlc.cfg: No space left on device"},
      // Blocks: the edit set aside, the options, then the config.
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

}  // namespace
}  // namespace vornic::packs
