// A seeded random walk of pack versions, player changes and updates under random strategies,
// checked after each update against the rules no single case covers all of: nothing outside the
// instance changes and every link the player made stays; the player's own files are never touched;
// a refused update leaves the instance as it was; "conservative" only adds; "balanced" keeps a
// listed file the player changed since the last update; "overwrite" leaves every file of the
// version in place, or beneath the DLC that covers it.
// A DLC that writes over pack files and one of its own is installed, disabled, enabled and removed
// along the way, while a twin instance goes through the same versions and player changes without
// it: whenever the DLC is not enabled the two hold the same files and manifest, and while it is
// enabled its files stay in place. The player leaves the DLC's paths alone while it is installed.

#include <map>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dlc_test_support.h"
#include "pack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/update_journal.h"
#include "vornic-packs/update_merge.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::merge_update;
using fakes::ScopedTempDir;

// The paths versions pick from: "config/x" is a file in some versions and a folder in others.
const std::vector<std::string> kPackPaths = {"mods/a.jar",  "mods/b.jar",     "config/a/b/c.cfg", "config/a/d.cfg",
                                             "config/x",    "config/x/y.cfg", "config/l.cfg"};
// Paths no version ships: the player's own files.
const std::vector<std::string> kOwnPaths = {"config/own.cfg", "config/a/own.cfg", "config/x/own.cfg", "mods/own.jar"};
// Folders the player may move elsewhere and link back, and files the player may replace by a link.
const std::vector<std::string> kLinkableFolders = {"config/a", "config/x", "mods"};
const std::vector<std::string> kLinkableFiles = {"config/l.cfg", "mods/a.jar"};
// The DLC's files: three over pack paths (one a file the player may link), one of its own.
const std::vector<std::pair<std::string, std::string>> kDlcFiles = {
    {"mods/a.jar", "dlc a"}, {"config/a/d.cfg", "dlc d"}, {"config/l.cfg", "dlc l"}, {"config/dlc.cfg", "dlc own"}};

// The instance as tree_of sees it, without the update's own staging folder and record.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  return fakes::tree_of(root, {std::string(core::kUpdateStagingName), std::string(kUpdateJournalName)});
}

// What the twin comparison sees: files and links (outside places named by their own name), no
// folders (a leaving DLC leaves its emptied folders) and none of the launcher's state.
std::map<std::string, std::string> files_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& [path, what] : fakes::tree_of(root)) {
    if (what == "folder" || core::is_launcher_state_path(path)) continue;
    out.emplace(path, what.starts_with("link to ") ? "link to " + fs::path(what.substr(8)).filename().string() : what);
  }
  return out;
}

// The bytes an update put beneath the DLC at `path`, from the layer record; none when the DLC
// does not cover it or nothing lies beneath.
std::optional<std::string> beneath_dlc(const fs::path& root, const std::string& path) {
  const fs::path record = root / ".quenvar/dlc-layers/layers.json";
  if (!fs::exists(record)) return std::nullopt;
  const auto layers = nlohmann::json::parse(fakes::read_file(record));
  if (!layers.contains("paths") || !layers["paths"].contains(path)) return std::nullopt;
  const auto& bottom = layers["paths"][path].front();
  if (bottom.contains("dlc") && !bottom["dlc"].is_null()) return std::nullopt;
  if (!bottom.contains("kept") || bottom["kept"].is_null()) return std::nullopt;
  return fakes::read_file(root / ".quenvar/dlc-layers/kept" / bottom["kept"].get<std::string>());
}

std::set<std::string> links_in(const std::map<std::string, std::string>& tree) {
  std::set<std::string> links;
  for (const auto& [path, what] : tree) {
    if (what.starts_with("link to ")) links.insert(path);
  }
  return links;
}

// Whether every folder above `rel` is a real folder inside the instance (no link, nothing missing).
bool inside_without_links(const fs::path& root, const std::string& rel) {
  fs::path at;
  for (const fs::path& part : fs::path(rel).parent_path()) {
    at /= part;
    std::error_code ec;
    auto st = fs::symlink_status(root / at, ec);
    if (!fs::is_directory(st) || fs::is_symlink(st)) return false;
  }
  return true;
}

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

enum class DlcIs { Absent, Enabled, Disabled };

struct Walk {
  std::mt19937 random;
  std::mt19937 dlc_random;  // apart, so the versions and the player's changes stay those of the seed
  ScopedTempDir tmp;
  fakes::Dlc dlc;
  fs::path dir = dlc.instance.dir;
  fs::path twin = tmp / "twin";  // the same versions and changes, never a DLC
  fs::path outside = tmp / "players-own";
  fs::path twin_outside = tmp / "twins-own";
  DlcIs dlc_is = DlcIs::Absent;
  std::string dlc_url;
  std::map<std::string, std::string> own;  // the player's own files standing now: path -> bytes
  std::set<std::string> edited;            // pack paths the player rewrote since the last update
  int made = 0;

  explicit Walk(unsigned seed) : random(seed), dlc_random(seed * 7919u) {
    fs::create_directories(outside);
    fs::create_directories(twin_outside);
    fs::create_directories(twin);
    dlc_url = dlc.serve("x", fakes::package("x", "1", kDlcFiles));
  }

  // Whether the player's change at `path` would touch a file of an installed DLC: the path itself,
  // a folder above one, or one below a DLC's file.
  bool near_the_dlc(const std::string& path) const {
    if (dlc_is == DlcIs::Absent) return false;
    for (const auto& [file, bytes] : kDlcFiles) {
      if (file == path || file.starts_with(path + "/") || path.starts_with(file + "/")) return true;
    }
    return false;
  }

  // Whether the DLC can go in without writing over a link the player made on one of its ways.
  bool dlc_ways_are_plain() const {
    for (const auto& [file, bytes] : kDlcFiles) {
      fs::path at;
      for (const fs::path& part : fs::path(file)) {
        at /= part;
        std::error_code ec;
        auto st = fs::symlink_status(dir / at, ec);
        if (fs::is_symlink(st) || (at != fs::path(file) && fs::exists(st) && !fs::is_directory(st))) return false;
      }
      std::error_code ec;
      if (fs::is_directory(fs::symlink_status(dir / file, ec))) return false;
    }
    return true;
  }

  // One DLC command, by chance: install, disable, enable or remove.
  void dlc_step() {
    const int roll = std::uniform_int_distribution<int>(0, 99)(dlc_random);
    if (roll < 50) return;
    switch (dlc_is) {
      case DlcIs::Absent:
        if (!dlc_ways_are_plain()) return;
        ASSERT_TRUE(dlc.run("+x", {{"x", dlc_url}}));
        dlc_is = DlcIs::Enabled;
        return;
      case DlcIs::Enabled:
        ASSERT_TRUE(dlc.run(roll < 80 ? "dx" : "rx", {}));
        dlc_is = roll < 80 ? DlcIs::Disabled : DlcIs::Absent;
        return;
      case DlcIs::Disabled:
        ASSERT_TRUE(dlc.run(roll < 80 ? "ex" : "rx", {}));
        dlc_is = roll < 80 ? DlcIs::Enabled : DlcIs::Absent;
        return;
    }
  }

  // The twin oracle, and the DLC's files in place while it is enabled.
  void expect_as_without_the_dlc() const {
    if (dlc_is == DlcIs::Enabled) {
      for (const auto& [file, bytes] : kDlcFiles) EXPECT_EQ(fakes::read_file(dir / file), bytes) << "the DLC's " << file;
      return;
    }
    EXPECT_EQ(files_of(dir), files_of(twin)) << "the instance and its twin without the DLC";
    EXPECT_EQ(read_install_manifest(dir), read_install_manifest(twin));
  }

  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  }

  // The files of a version: each path by chance, never a file and a folder at one place.
  std::map<std::string, std::string> version(int number) {
    std::map<std::string, std::string> files;
    for (const std::string& path : kPackPaths) {
      if (chance(60)) files[path] = fmt::format("{} v{}", path, number);
    }
    if (files.contains("config/x") && files.contains("config/x/y.cfg")) files.erase(chance(50) ? "config/x" : "config/x/y.cfg");
    return files;
  }

  // One change a player makes in the instance, made alike in its twin where it can be made in
  // both and touches no file of an installed DLC.
  void player_changes(int step) {
    const int kind = std::uniform_int_distribution<int>(0, 4)(random);
    const std::string& path = kind == 2 ? pick(kOwnPaths) : kind == 3 ? pick(kLinkableFolders)
                                        : kind == 4 ? pick(kLinkableFiles) : pick(kPackPaths);
    if (near_the_dlc(path)) return;
    const int made_before = made;
    if (!can_change(dir, kind, path) || !can_change(twin, kind, path)) return;
    change(dir, outside, kind, path, step);
    made = made_before;
    change(twin, twin_outside, kind, path, step);
  }

  static bool can_change(const fs::path& root, int kind, const std::string& path) {
    std::error_code ec;
    auto st = fs::symlink_status(root / path, ec);
    switch (kind) {
      case 0:
      case 1: return is_plain_file(root / path) && inside_without_links(root, path);
      case 2: return inside_without_links_or_missing(root, path) && !fs::exists(st);
      case 3: return fs::is_directory(st) && !fs::is_symlink(st) && inside_without_links(root, path);
      default: return !(fs::exists(st) && !fs::is_regular_file(st)) && inside_without_links(root, path);
    }
  }

  // Whether no folder above `rel` is a link or something else than a folder (missing ones are made).
  static bool inside_without_links_or_missing(const fs::path& root, const std::string& rel) {
    fs::path at;
    for (const fs::path& part : fs::path(rel).parent_path()) {
      at /= part;
      std::error_code ec;
      auto st = fs::symlink_status(root / at, ec);
      if (st.type() == fs::file_type::not_found) return true;
      if (!fs::is_directory(st) || fs::is_symlink(st)) return false;
    }
    return true;
  }

  void change(const fs::path& dir, const fs::path& outside, int kind, const std::string& path, int step) {
    switch (kind) {
      case 0: {  // rewrites a pack file
        fakes::write_file(dir / path, fmt::format("player's edit {}", step));
        edited.insert(path);
        return;
      }
      case 1: {  // deletes a pack file
        fs::remove(dir / path);
        return;
      }
      case 2: {  // writes a file of their own
        fs::create_directories(dir / fs::path(path).parent_path());
        own[path] = fmt::format("player's own {}", step);
        fakes::write_file(dir / path, own[path]);
        return;
      }
      case 3: {  // moves a folder to a place of their own and links it back
        const std::string& folder = path;
        const fs::path moved = outside / fmt::format("folder-{}", ++made);
        fs::rename(dir / folder, moved);
        fs::create_directory_symlink(moved, dir / folder);
        return;
      }
      default: {  // puts a link to a file of their own at a file's place
        const fs::path target = outside / fmt::format("file-{}", ++made);
        fakes::write_file(target, "player's linked file");
        fs::remove(dir / path);
        fs::create_symlink(target, dir / path);
        return;
      }
    }
  }
};

TEST(UpdateMergeWalk, TheRulesHoldThroughARandomWalkOfVersionsPlayersAndStrategies) {
  constexpr ModpackUpdateStrategy kStrategies[] = {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Conservative,
                                                   ModpackUpdateStrategy::Overwrite};
  const char* names[] = {"balanced", "conservative", "overwrite"};
  int refused = 0, done = 0, under_dlc = 0, after_dlc = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    Walk walk(seed);
    const fs::path& dir = walk.dir;
    // The install: the first version's files, recorded.
    const auto first = walk.version(1);
    for (const fs::path& root : {dir, walk.twin}) {
      for (const auto& [path, bytes] : first) {
        fs::create_directories((root / path).parent_path());
        fakes::write_file(root / path, bytes);
      }
      ASSERT_TRUE(record_install_manifest(root, "1", 1));
    }
    for (int number = 2; number <= 14; ++number) {
      const int changes = std::uniform_int_distribution<int>(0, 3)(walk.random);
      for (int k = 0; k < changes; ++k) walk.player_changes(number);
      walk.dlc_step();
      walk.expect_as_without_the_dlc();
      const auto files = walk.version(number);
      std::vector<fakes::ZipEntry> entries;
      for (const auto& [path, bytes] : files) entries.push_back({path, bytes});
      const fs::path archive = walk.tmp / fmt::format("v{}.zip", number);
      fakes::write_zip(archive, entries);
      const int s = std::uniform_int_distribution<int>(0, 2)(walk.random);
      const ModpackUpdateStrategy strategy = kStrategies[s];
      SCOPED_TRACE(fmt::format("seed {}, v{} {}", seed, number, names[s]));

      const auto listed_before = read_install_manifest(dir).value_or(std::map<std::string, std::string>{});
      const auto inside_before = tree_of(dir);
      const auto outside_before = tree_of(walk.outside);
      under_dlc += walk.dlc_is == DlcIs::Enabled ? 1 : 0;
      after_dlc += walk.dlc_is == DlcIs::Disabled ? 1 : 0;
      auto updated = merge_update(archive, dir, std::to_string(number), strategy, number);
      const auto inside_after = tree_of(dir);
      const auto twin_updated = merge_update(archive, walk.twin, std::to_string(number), strategy, number);
      EXPECT_EQ(updated.has_value(), twin_updated.has_value()) << "the twin's update ends as the instance's";
      walk.expect_as_without_the_dlc();

      EXPECT_EQ(tree_of(walk.outside), outside_before) << "nothing outside the instance changes";
      EXPECT_EQ(links_in(inside_after), links_in(inside_before)) << "every link stays";
      for (const auto& [path, bytes] : walk.own) {
        EXPECT_EQ(fakes::read_file(dir / path), bytes) << "the player's own " << path;
      }
      if (!updated) {
        ++refused;
        EXPECT_EQ(inside_after, inside_before) << "refused: " << updated.error().message;
        continue;
      }
      ++done;
      EXPECT_FALSE(fs::exists(dir / core::kUpdateStagingName));
      EXPECT_FALSE(fs::exists(dir / kUpdateJournalName));
      if (strategy == ModpackUpdateStrategy::Conservative) {
        for (const auto& [path, what] : inside_before) {
          // The manifest, and the layers beneath a DLC where the version adds what it adds.
          if (core::is_launcher_state_path(path)) continue;
          auto after = inside_after.find(path);
          ASSERT_NE(after, inside_after.end()) << "conservative removed " << path;
          if (what != "folder") EXPECT_EQ(after->second, what) << "conservative changed " << path;
        }
      }
      if (strategy == ModpackUpdateStrategy::Balanced) {
        for (const std::string& path : walk.edited) {
          if (!listed_before.contains(path) || !inside_before.contains(path)) continue;
          auto after = inside_after.find(path);
          ASSERT_NE(after, inside_after.end()) << "balanced removed the player's edit of " << path;
          EXPECT_EQ(after->second, inside_before.at(path)) << "balanced replaced the player's edit of " << path;
        }
      }
      if (strategy == ModpackUpdateStrategy::Overwrite) {
        for (const auto& [path, bytes] : files) {
          const bool covered = walk.dlc_is == DlcIs::Enabled && walk.near_the_dlc(path);
          EXPECT_EQ(covered ? beneath_dlc(dir, path) : fakes::read_file(dir / path), bytes) << path;
        }
      }
      walk.edited.clear();
    }
    if (walk.dlc_is == DlcIs::Enabled) {
      ASSERT_TRUE(walk.dlc.run("dx", {}));
      walk.dlc_is = DlcIs::Disabled;
      SCOPED_TRACE(fmt::format("seed {}, the DLC disabled at the end", seed));
      walk.expect_as_without_the_dlc();
    }
  }
  // The walk reaches both outcomes, or it proves less than it says.
  EXPECT_GT(refused, 10);
  EXPECT_GT(done, 100);
  EXPECT_GT(under_dlc, 40);
  EXPECT_GT(after_dlc, 20);
}

}  // namespace
}  // namespace vornic::packs
