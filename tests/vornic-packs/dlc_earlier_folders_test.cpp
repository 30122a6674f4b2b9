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

}  // namespace
}  // namespace vornic::packs
