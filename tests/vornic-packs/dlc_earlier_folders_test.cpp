// Folders the two releases before this one really wrote (tests/fixtures/dlc_earlier, made by
// running their builds; its SOURCES.md says how), some with a change killed part-way, taken up by
// today's DLC commands. The packages they name are served by the loopback fake.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::write_file;

const fs::path kFixtures = QUENVAR_SOURCE_DIR "/tests/fixtures/dlc_earlier";

// The packages the fixtures were made with (make_fixture.py), by name.
const std::map<std::string, std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> kPackages = {
    {"x1", {"1.0", {{"config/a.cfg", "x1:config/a.cfg"}, {"options.txt", "x1:options.txt"}}}},
    {"x2", {"2.0", {{"config/a.cfg", "x2:config/a.cfg"}}}},
    {"y1", {"1.0", {{"config/a.cfg", "y1:config/a.cfg"}, {"options.txt", "y1:options.txt"}}}},
    {"z1", {"1.0", {{"options.txt", "z1:options.txt"}, {"mods/m.jar", "z1:mods/m.jar"}}}},
    {"w1", {"1.0", {{"options.txt", "w1:options.txt"}}}},
};

bool is_dlc_content(const std::string& content) {
  for (const auto& [name, p] : kPackages) {
    for (const auto& [path, bytes] : p.second) {
      if (bytes == content) return true;
    }
  }
  return false;
}

struct Earlier : Dlc {
  std::map<std::string, std::string> url;  // "x1", "ux2" -> address
  std::vector<std::string> lines;
  platform::LogSink log = [this](std::string_view line) { lines.emplace_back(line); };

  Earlier() {
    for (const auto& [name, p] : kPackages) {
      url[name] = serve(name + ".zip", package(name.substr(0, 1), p.first, p.second));
      url["u" + name] = url[name];
    }
  }

  // The fixture's files in the instance, with their times as the release left them an hour ago
  // (a backup marked with the epoch keeps it), and its packages from the loopback fake.
  void load(const std::string& fixture) {
    const fs::path from = kFixtures / fixture;
    fs::copy(from / "inst", instance.dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto times = nlohmann::json::parse(read_file(from / "times.json"));
    for (const auto& [file, offset] : times.items()) {
      fs::last_write_time(at(file), offset.is_null() ? std::chrono::file_clock::from_sys(std::chrono::sys_seconds{})
                                                     : base + std::chrono::nanoseconds(offset.get<std::int64_t>()));
    }
    const auto packages = nlohmann::json::parse(read_file(from / "packages.json"));
    for (const auto& [file, name] : packages.items()) {
      fs::copy_file(dir / "served" / (name.get<std::string>() + ".zip"), at(file));
    }
  }

  // As `cp -r` copies the instance, the copy in its place: every file anew with the time of the
  // copy, then the files under `older` an hour before it, as `touch` leaves them.
  void copy_instance(const std::vector<std::string>& older) {
    const fs::path copy = instance.dir.parent_path() / "copy";
    fs::copy(instance.dir, copy, fs::copy_options::recursive);
    fs::remove_all(instance.dir);
    fs::rename(copy, instance.dir);
    const auto now = fs::file_time_type::clock::now();
    for (const std::string& file : fakes::list_files(instance.dir)) {
      const bool old = std::any_of(older.begin(), older.end(), [&](const std::string& o) { return file.starts_with(o); });
      fs::last_write_time(at(file), old ? now - std::chrono::hours(1) : now);
    }
  }

  Result<DownloadModpackResult> step(const std::string& s) { return run(s, url, log); }

  std::optional<std::string> held(const std::string& path) const {
    if (!fs::is_regular_file(fs::symlink_status(at(path)))) return std::nullopt;
    return content(path);
  }

  std::size_t lines_with(std::string_view text) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
};

// Every file outside the launcher's own folder but the set-aside one, with its content.
std::vector<std::pair<std::string, std::string>> files_left(const Earlier& t) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& file : fakes::list_files(t.instance.dir)) {
    if (!file.starts_with(".quenvar/") || file.starts_with(".quenvar/dlc-set-aside/")) out.emplace_back(file, t.content(file));
  }
  return out;
}

// A disable an earlier release was killed in: the next command ends it as the completed disable
// would have, the player's files in place and none of the DLC's bytes, with no copy set aside
// and no "已被修改" line; so it stays after the removal.
TEST(DlcEarlierFolders, AKilledDisableEndsAsTheDisableWouldHave) {
  struct Case {
    std::string fixture;
    std::string next;  // the command that takes it up
  };
  const std::vector<Case> cases = {
      {"d3f7398-disable-killed", "dx"},  // killed once it wrote the disabled state
      {"d3f7398-disable-killed", "ex"},
      {"f488e03-disable-killed", "dx"},  // killed after it put back one file of two
  };
  const std::vector<std::pair<std::string, std::string>> players = {{"config/a.cfg", "orig:config/a.cfg"},
                                                                   {"options.txt", "orig:options.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + " then " + c.next);
    Earlier t;
    t.load(c.fixture);
    auto r = t.step(c.next);
    ASSERT_TRUE(r) << r.error().message;
    if (c.next == "dx") {
      EXPECT_EQ(t.players_files(), players);
      EXPECT_FALSE(read_dlc_state(t.instance.dir, "x")->enabled);
    } else {
      EXPECT_EQ(t.content("options.txt"), "x1:options.txt");
    }
    ASSERT_TRUE(t.step("rx"));
    EXPECT_EQ(files_left(t), players);
    EXPECT_EQ(t.lines_with("已被修改"), 0u) << fmt::format("{}", fmt::join(t.lines, "\n"));
  }
}

// After an earlier release's killed removal put a lower DLC's content back, or its update wrote a
// lower DLC's new content over the upper one's, those bytes are that lower DLC's: they leave with
// it, and the player's content comes back.
TEST(DlcEarlierFolders, ALowerDlcsContentAnEarlierChangeLeftIsThatDlcs) {
  struct Case {
    std::string fixture;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"d3f7398-removal-killed", {"rx"}},  // y's removal killed once it put x's config back
      {"d3f7398-update-under-y", {"rx", "ry"}},  // x updated under y, killed once its state was written
      {"d3f7398-update-under-y", {"ry", "rx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + " then " + fmt::format("{}", fmt::join(c.steps, " ")));
    Earlier t;
    t.load(c.fixture);
    for (const std::string& s : c.steps) {
      auto r = t.step(s);
      ASSERT_TRUE(r) << s << ": " << r.error().message;
    }
    // x wrote over the player's first options, which the player then edited under y.
    const std::vector<std::pair<std::string, std::string>> players = {
        {"config/a.cfg", "orig:config/a.cfg"}, {"options.txt", "E"}, {"options.txt.before-dlc-x", "orig:options.txt"}};
    EXPECT_EQ(files_left(t), players);
    EXPECT_EQ(t.lines_with("已被修改"), 1u) << fmt::format("{}", fmt::join(t.lines, "\n"));
  }
}

// The removal an earlier release was killed in once it had deleted the DLC's state, asked again:
// it completes that removal and answers for it, with the version and package its journal recorded
// (the files were out already: none left to take out). The lower DLC then leaves as usual.
TEST(DlcEarlierFolders, AKilledRemovalAskedAgainAnswersForTheOneItCompletes) {
  Earlier t;
  t.load("d3f7398-removal-killed");
  auto r = t.step("ry");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->version, "1.0");
  EXPECT_EQ(r->source_url, "/tmp/dlc-fixture-xzkc9msz/root/.modpacks/Pack/One/.quenvar/dlc/y/package.zip");
  EXPECT_EQ(r->extracted_files, 0u);
  EXPECT_FALSE(t.present(".quenvar/dlc/y"));
  auto x = t.step("rx");
  ASSERT_TRUE(x) << x.error().message;
  EXPECT_EQ(files_left(t), (std::vector<std::pair<std::string, std::string>>{
                               {"config/a.cfg", "orig:config/a.cfg"}, {"options.txt", "E"}, {"options.txt.before-dlc-x", "orig:options.txt"}}));
}

// A copy of the instance gives every file the time the copy was made; `touch` can make any of them
// older. Two DLCs that both wrote a path are ordered by what one found of the other's wherever it
// wrote, before any time: x under y at the player's config orders them at the options too (a).
// With no copy, a DLC disabled and enabled again over the other lies on top, as before (b). Where
// nothing but the times tells the order, nothing of the player's is lost: the contents not in
// place are beside the file, each named in the log (c).
TEST(DlcEarlierFolders, ACopyOfTheInstanceKeepsItsDlcsInOrder) {
  struct Case {
    std::string name;
    std::string fixture;
    std::vector<std::string> older;        // after a copy, the files made older; none: no copy
    std::optional<std::string> edit;       // the player's edit of the options before the copy
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, std::string>> files;  // at the end
  };
  const std::vector<std::pair<std::string, std::string>> edited = {
      {"config/a.cfg", "orig:config/a.cfg"}, {"options.txt", "E"}, {"options.txt.before-dlc-x", "orig:options.txt"}};
  const std::vector<Case> cases = {
      {"(a) x, edit, y, copy, y's backups older; x, y leave", "d3f7398-x-edit-y", {".quenvar/dlc/y/"}, {}, {"rx", "ry"}, edited},
      {"(a) the same, y leaves first", "d3f7398-x-edit-y", {".quenvar/dlc/y/"}, {}, {"ry", "rx"}, edited},
      {"(a) the release before", "f488e03-x-edit-y", {".quenvar/dlc/y/"}, {}, {"rx", "ry"}, edited},
      {"(a) the release before, its backups older", "f488e03-x-edit-y", {".quenvar/dlc/y/backup/"}, {}, {"rx", "ry"}, edited},
      {"(b) x, y, edit, x off and on; x, y leave",
       "d3f7398-x-y-edit-x-off-on",
       {},
       {},
       {"rx", "ry"},
       {{"config/a.cfg", "orig:config/a.cfg"}, {"options.txt", "E"}, {"options.txt.before-dlc-y", "orig:options.txt"}}},
      {"(c) x, edit, w, edit, copy, w's backups older; x, w leave", "d3f7398-x-edit-w", {".quenvar/dlc/w/"}, "F",
       {"rx", "rw"}, {}},
      {"(c) the same, w leaves first", "d3f7398-x-edit-w", {".quenvar/dlc/w/"}, "F", {"rw", "rx"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Earlier t;
    t.load(c.fixture);
    if (c.edit) write_file(t.at("options.txt"), *c.edit);
    if (!c.older.empty()) t.copy_instance(c.older);
    for (const std::string& s : c.steps) {
      auto r = t.step(s);
      ASSERT_TRUE(r) << s << ": " << r.error().message;
    }
    const auto left = files_left(t);
    if (!c.files.empty()) {
      EXPECT_EQ(left, c.files);
    } else {
      // What the times cannot order: the latest edit in place, both older contents beside it.
      EXPECT_EQ(t.held("options.txt"), c.edit);
      EXPECT_EQ(t.held("config/a.cfg"), "orig:config/a.cfg");
      std::multiset<std::string> beside;
      for (const auto& [file, content] : left) {
        if (file.starts_with("options.txt.before-dlc-")) beside.insert(content);
      }
      EXPECT_EQ(beside, (std::multiset<std::string>{"E", "orig:options.txt"}));
    }
    // One line for each content set aside, naming where it went.
    std::size_t aside = 0;
    for (const auto& [file, content] : left) {
      if (file.find(".before-dlc-") == std::string::npos) continue;
      ++aside;
      EXPECT_EQ(t.lines_with(t.at(file).string()), 1u) << file;
    }
    EXPECT_EQ(t.lines_with("已被修改"), aside) << fmt::format("{}", fmt::join(t.lines, "\n"));
  }
}

// From each folder an earlier release wrote (three DLCs, one disabled, killed changes), the DLCs
// leave in every order, each removed, or first all disabled in that order and then removed the
// other way round, on the folder as written or after a copy that made the last DLC's files the
// oldest. Whatever the order, once no DLC is left each path holds the player's last own content
// (after a copy, where no backup ties the DLCs' order, it may be beside the file instead),
// nothing of a DLC's and nothing of the launcher's is left, every content the player had is still
// in some file, and each content set aside beside a file is the player's, named in one line.
struct LeavingCase {
  std::string fixture;
  std::vector<std::string> ids;  // the DLCs the list shows, in the order they were installed
  std::string options;           // the player's last own options
  bool tied = false;             // a backup of one DLC holds another's content
};
// One case per folder, so that the test's shards share the work.
const LeavingCase kLeavingCases[] = {
    {"d3f7398-three-y-disabled", {"x", "y", "z"}, "E"},
    {"f488e03-three-y-disabled", {"x", "y", "z"}, "E"},
    {"d3f7398-x-edit-y", {"x", "y"}, "E", true},
    {"f488e03-x-edit-y", {"x", "y"}, "E", true},
    {"d3f7398-x-y-edit-x-off-on", {"y", "x"}, "E", true},
    {"d3f7398-x-edit-w", {"x", "w"}, "E"},
    {"d3f7398-disable-killed", {"x"}, "orig:options.txt"},
    {"f488e03-disable-killed", {"x"}, "orig:options.txt"},
    {"d3f7398-removal-killed", {"x"}, "E"},
    {"d3f7398-update-under-y", {"x", "y"}, "E"},
    {"d3f7398-disable-killed-under-y", {"x", "y"}, "E"},
    {"f488e03-removal-killed", {"x", "y"}, "E"},  // its removal deletes the state last
    {"f488e03-removal-killed-late", {"x", "y"}, "E"},
};
class DlcEarlierLeaving : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(DlcEarlierLeaving, EveryOrderOfLeavingEndsWithThePlayersContent) {
  const LeavingCase& c = GetParam();
  std::vector<std::string> order = c.ids;
  std::sort(order.begin(), order.end());
  do {
    for (const bool disable_first : {false, true}) {
      for (const bool copied : {false, true}) {
        std::vector<std::string> steps;
        for (const std::string& id : order) steps.push_back((disable_first ? "d" : "r") + id);
        if (disable_first) {
          for (auto it = order.rbegin(); it != order.rend(); ++it) steps.push_back("r" + *it);
        }
        const std::string what = fmt::format("{}{}: {}", c.fixture, copied ? ", copied" : "", fmt::join(steps, " "));
        SCOPED_TRACE(what);
        Earlier t;
        t.load(c.fixture);
        if (copied) t.copy_instance({".quenvar/dlc/" + c.ids.back() + "/"});
        for (const std::string& s : steps) {
          auto r = t.step(s);
          ASSERT_TRUE(r) << s << ": " << r.error().message;
        }
        if (!copied || c.tied) EXPECT_EQ(t.held("options.txt"), c.options);
        EXPECT_EQ(t.held("config/a.cfg"), "orig:config/a.cfg");
        EXPECT_FALSE(t.present("mods/m.jar"));
        std::set<std::string> kept;
        std::size_t aside = 0;
        for (const auto& [file, content] : files_left(t)) {
          kept.insert(content);
          EXPECT_FALSE(is_dlc_content(content)) << file << " holds " << content;
          EXPECT_FALSE(file.starts_with(".quenvar/")) << file << " is left";
          if (file.find(".before-dlc-") == std::string::npos) continue;
          ++aside;
          EXPECT_EQ(t.lines_with(t.at(file).string()), 1u) << file;
        }
        EXPECT_EQ(t.lines_with("已被修改"), aside);
        for (const std::string& players : {"orig:config/a.cfg", "orig:options.txt", c.options.c_str()}) {
          EXPECT_TRUE(kept.contains(players)) << "lost " << players;
        }
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}
INSTANTIATE_TEST_SUITE_P(Folders, DlcEarlierLeaving, ::testing::ValuesIn(kLeavingCases),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) {
                           std::string name = info.param.fixture;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace vornic::packs
