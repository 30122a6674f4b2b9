// Places a DLC change meets where the plain moves do not work: names near the file system's
// length limit, places that refuse the player's content for good, folders on another file
// system, and the leftovers of a killed write of the layer record.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::dead_pid;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::write_file;

struct Logged : Dlc {
  std::vector<std::string> lines;
  platform::LogSink log = [this](std::string_view line) { lines.emplace_back(line); };

  std::string all_lines() const { return fmt::format("{}", fmt::join(lines, "\n")); }
  std::size_t lines_with(std::string_view text) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // The files of the instance whose name holds `mark`, outside the launcher's folder.
  std::vector<std::string> files_marked(std::string_view mark) const {
    std::vector<std::string> out;
    for (const auto& [file, content] : players_files()) {
      if (file.find(mark) != std::string::npos) out.push_back(file);
    }
    return out;
  }
};

// A DLC whose id and file names come near the 255-byte limit of a name: the set-aside copy of the
// player's edited file, and every temporary name beside the DLC's files, stay within it, so the
// disable completes and no later change fails for good.
TEST(DlcLongNames, EveryNameTheLauncherMakesFitsItsFolder) {
  struct Case {
    std::string name;
    std::string id;
    std::string file;  // under config/
  };
  const std::vector<Case> cases = {
      {"a 100-character id over a 154-character name", std::string(100, 'd'), std::string(150, 'n') + ".cfg"},
      {"a short id over a 244-byte name of three-byte characters", "x", [] {
         std::string name;
         for (int i = 0; i < 80; ++i) name += "设";
         return name + ".cfg";
       }()},
      {"a name of 255 bytes", "x", std::string(251, 'n') + ".cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    const std::string path = "config/" + c.file;
    write_file(t.at(path), "ORIG");
    const std::string url = t.serve("long.zip", package(c.id, "1.0", {{path, "DLC"}}));
    auto installed = t.install(c.id, url);
    ASSERT_TRUE(installed) << installed.error().message;
    ASSERT_EQ(t.content(path), "DLC");
    write_file(t.at(path), "EDIT");

    auto disabled = set_dlc_enabled(t.instance, c.id, false, t.log);
    ASSERT_TRUE(disabled) << disabled.error().message;
    EXPECT_EQ(t.content(path), "EDIT");
    const auto files = t.players_files();
    ASSERT_EQ(files.size(), 2u) << t.all_lines();
    const std::string& aside = files[0].first == path ? files[1].first : files[0].first;
    EXPECT_EQ(t.content(aside), "ORIG");
    EXPECT_LE(fs::path(aside).filename().string().size(), 255u);
    EXPECT_EQ(t.lines_with(t.at(aside).string()), 1u) << "the line names the copy's whole path\n" << t.all_lines();

    // Nothing is left recorded: every later change of the instance works.
    auto enabled = set_dlc_enabled(t.instance, c.id, true, t.log);
    ASSERT_TRUE(enabled) << enabled.error().message;
    EXPECT_EQ(t.content(path), "DLC");
    auto removed = remove_dlc(t.instance, c.id, t.log);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(t.content(path), "EDIT");
    EXPECT_FALSE(t.present(".quenvar/dlc-layers"));
  }
}

// A place that refuses the player's content in a way that will not clear by itself (a name the
// file system does not take, a folder on the way that is a file) is handled as a link on the way
// is: the content goes to the set-aside folder, named in the log, and the change completes. A
// place that fails for now keeps the change recorded (DlcUnwritablePlace).
TEST(DlcRefusedPlace, ThePlayersContentGoesToTheSetAsideFolderAndTheChangeCompletes) {
  struct Case {
    std::string name;
    bool edited;              // the player edits options.txt after x wrote it
    std::string refusing;     // the place that refuses
    int code;
    std::string kept;         // what the set-aside folder keeps
    std::string in_place;     // options.txt at the end
  };
  const std::vector<Case> cases = {
      {"setting the original aside beside the edited file, name too long", true, "options.txt.before-dlc-x", ENAMETOOLONG,
       "P", "E"},
      {"setting the original aside beside the edited file, not a folder", true, "options.txt.before-dlc-x", ENOTDIR, "P",
       "E"},
      // A place that takes no write keeps what it holds, as behind a link.
      {"putting the original back, name too long", false, "options.txt", ENAMETOOLONG, "P", "X1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    write_file(t.at("options.txt"), "P");
    const std::string url = t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}));
    ASSERT_TRUE(t.install("x", url));
    if (c.edited) write_file(t.at("options.txt"), "E");
    DlcChangeFaults refused;
    refused.put_back_error = [&](const fs::path& place) { return place == t.at(c.refusing) ? c.code : 0; };

    auto removed = remove_dlc(t.instance, "x", t.log, refused);
    ASSERT_TRUE(removed) << removed.error().message;
    const fs::path kept = t.at(".quenvar/dlc-set-aside/x/options.txt");
    EXPECT_EQ(read_file(kept), c.kept);
    const std::string line = fmt::format("[DLC] options.txt: 无法写入该位置（{}）；原内容已保留在 {}",
                                         std::system_category().message(c.code), kept.string());
    EXPECT_EQ(t.lines_with(line), 1u) << t.all_lines();
    EXPECT_EQ(t.lines_with("已被修改"), 0u) << t.all_lines();
    EXPECT_EQ(t.content("options.txt"), c.in_place);
    EXPECT_FALSE(t.present(".quenvar/dlc-layers"));
    // The same place still refuses: the next change has nothing left to do there.
    auto again = t.install("x", url, std::nullopt, false, refused);
    ASSERT_TRUE(again) << again.error().message;
  }
}

// Renames that answer EXDEV, as where the player mounted another file system on a folder of the
// instance: the player's content is copied into place and its kept copy goes after. A disable
// killed at any of its steps, the one between the copy and the kept copy's removal included, is
// completed by the next change as if it had never stopped: no second copy set aside, no false
// "已被修改" line.
TEST(DlcAcrossFileSystems, AMoveIsACopyThatARepeatFindsDone) {
  struct Case {
    std::string name;
    bool edited;  // the player edits both files after x wrote them: the originals go aside
  };
  const std::vector<Case> cases = {{"the originals put back", false}, {"the originals set aside by the edits", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlcChangeFaults across;
    across.rename_error = [](const fs::path&, const fs::path&) { return EXDEV; };
    auto start = [&](Logged& t) {
      write_file(t.at("config/a.cfg"), "C");
      write_file(t.at("options.txt"), "P");
      const std::string url = t.serve("x1.zip", package("x", "1.0", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}}));
      ASSERT_TRUE(t.install("x", url));
      if (c.edited) {
        write_file(t.at("config/a.cfg"), "C2");
        write_file(t.at("options.txt"), "P2");
      }
    };
    Logged clean;
    ASSERT_NO_FATAL_FAILURE(start(clean));
    ASSERT_TRUE(set_dlc_enabled(clean.instance, "x", false, clean.log, across));
    const auto expected = c.edited ? std::vector<std::pair<std::string, std::string>>{{"config/a.cfg", "C2"},
                                                                                      {"config/a.cfg.before-dlc-x", "C"},
                                                                                      {"options.txt", "P2"},
                                                                                      {"options.txt.before-dlc-x", "P"}}
                                   : std::vector<std::pair<std::string, std::string>>{{"config/a.cfg", "C"}, {"options.txt", "P"}};
    ASSERT_EQ(clean.players_files(), expected) << clean.all_lines();
    EXPECT_EQ(clean.lines_with("已被修改"), c.edited ? 2u : 0u);

    bool completed = false;
    for (std::size_t killed = 0; !completed; ++killed) {
      SCOPED_TRACE(killed);
      Logged t;
      ASSERT_NO_FATAL_FAILURE(start(t));
      DlcChangeFaults stop = across;
      stop.proceed = [killed](std::size_t step) { return step < killed; };
      completed = set_dlc_enabled(t.instance, "x", false, t.log, stop).has_value();
      auto taken_up = recover_unfinished_dlc_changes(t.instance.dir, t.log, across);
      ASSERT_TRUE(taken_up) << taken_up.error().message;
      EXPECT_EQ(t.players_files(), expected) << t.all_lines();
      EXPECT_EQ(t.lines_with("已被修改"), c.edited ? 2u : 0u) << t.all_lines();
      EXPECT_TRUE(fakes::list_files(t.instance.dir / ".quenvar/dlc-layers").empty());
      ASSERT_LT(killed, 64u) << "the disable never completes";
    }
  }
}

// The undo of a failed update copies back what it kept where a rename would cross file systems.
TEST(DlcAcrossFileSystems, AnUndoCopiesThePlayersContentBack) {
  Logged t;
  write_file(t.at("options.txt"), "P");
  const std::string url1 = t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}));
  const std::string url2 = t.serve("x2.zip", package("x", "2.0", {{"options.txt", "X2"}, {"mods/m.jar", "X2 jar"}}));
  ASSERT_TRUE(t.install("x", url1));
  write_file(t.at("options.txt"), "E");
  const auto before = t.tree();
  DlcChangeFaults failing;
  failing.rename_error = [](const fs::path&, const fs::path&) { return EXDEV; };
  int blocks = 0;
  failing.write_error = [&] { return ++blocks == 2 ? ENOSPC : 0; };  // the jar, after the options
  auto updated = t.install("x", url2, std::nullopt, true, failing);
  ASSERT_FALSE(updated);
  EXPECT_EQ(t.tree(), before) << updated.error().message;
}

// A process killed while it replaced the layer record, or wrote a kept copy, leaves its
// temporary file in the record's folder: the next change takes it away, and once no DLC is
// installed nothing of the launcher's is left there.
TEST(DlcLayerRecordFolder, AKilledWriteLeavesNothingOnceNoDlcIsInstalled) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // after x and z are installed over the player's options
  };
  const std::vector<Case> cases = {
      {"a removal, then the other", {"rx", "rz"}},
      {"a disable, then two removals", {"dz", "rx", "rz"}},
      {"a take-up, then two removals", {"", "rz", "rx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    write_file(t.at("options.txt"), "P");
    const std::map<std::string, std::string> url = {
        {"x", t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}))},
        {"z", t.serve("z1.zip", package("z", "1.0", {{"options.txt", "Z1"}}))}};
    ASSERT_TRUE(t.run("+x", url, t.log));
    ASSERT_TRUE(t.run("+z", url, t.log));
    const fs::path folder = t.at(".quenvar/dlc-layers");
    const std::vector<fs::path> half = {folder / fmt::format("layers.json.download-{}-7.tmp", dead_pid()),
                                        folder / "kept" / fmt::format("9.download-{}-8.tmp", dead_pid())};
    for (const fs::path& file : half) write_file(file, "{\"format_version\":");
    for (const std::string& step : c.steps) {
      const std::optional<Error> failed = [&]() -> std::optional<Error> {
        if (!step.empty()) {
          auto r = t.run(step, url, t.log);
          return r ? std::nullopt : std::optional<Error>(r.error());
        }
        auto r = recover_unfinished_dlc_changes(t.instance.dir, t.log);
        return r ? std::nullopt : std::optional<Error>(r.error());
      }();
      ASSERT_FALSE(failed) << step << ": " << failed->message;
    }
    EXPECT_FALSE(fs::exists(folder)) << fmt::format("{}", fmt::join(fakes::list_files(t.instance.dir / ".quenvar"), "\n"));
    EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"options.txt", "P"}}));
  }
}

}  // namespace
}  // namespace vornic::packs
