// A seeded random walk of pack versions, player changes and updates under random strategies,
// checked after each update against the rules no single case covers all of: nothing outside the
// instance changes and every link the player made stays; the player's own files are never touched;
// a refused update leaves the instance as it was; "conservative" only adds; "balanced" keeps a
// listed file the player changed since the last update; "overwrite" leaves every file of the
// version in place.

#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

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
using fakes::ScopedTempDir;

// The paths versions pick from: "config/x" is a file in some versions and a folder in others.
const std::vector<std::string> kPackPaths = {"mods/a.jar",  "mods/b.jar",     "config/a/b/c.cfg", "config/a/d.cfg",
                                             "config/x",    "config/x/y.cfg", "config/l.cfg"};
// Paths no version ships: the player's own files.
const std::vector<std::string> kOwnPaths = {"config/own.cfg", "config/a/own.cfg", "config/x/own.cfg", "mods/own.jar"};
// Folders the player may move elsewhere and link back, and files the player may replace by a link.
const std::vector<std::string> kLinkableFolders = {"config/a", "config/x", "mods"};
const std::vector<std::string> kLinkableFiles = {"config/l.cfg", "mods/a.jar"};

// The instance as tree_of sees it, without the update's own staging folder and record.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  return fakes::tree_of(root, {std::string(core::kUpdateStagingName), std::string(kUpdateJournalName)});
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

struct Walk {
  std::mt19937 random;
  ScopedTempDir tmp;
  fs::path dir = tmp / "instance";
  fs::path outside = tmp / "players-own";
  std::map<std::string, std::string> own;  // the player's own files standing now: path -> bytes
  std::set<std::string> edited;            // pack paths the player rewrote since the last update
  int made = 0;

  explicit Walk(unsigned seed) : random(seed) { fs::create_directories(outside); }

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

  // One change a player makes in the instance.
  void player_changes(int step) {
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
      case 0: {  // rewrites a pack file
        const std::string& path = pick(kPackPaths);
        if (!is_plain_file(dir / path) || !inside_without_links(dir, path)) return;
        fakes::write_file(dir / path, fmt::format("player's edit {}", step));
        edited.insert(path);
        return;
      }
      case 1: {  // deletes a pack file
        const std::string& path = pick(kPackPaths);
        if (!is_plain_file(dir / path) || !inside_without_links(dir, path)) return;
        fs::remove(dir / path);
        return;
      }
      case 2: {  // writes a file of their own
        const std::string& path = pick(kOwnPaths);
        std::error_code ec;
        fs::create_directories(dir / fs::path(path).parent_path(), ec);
        if (ec || !inside_without_links(dir, path) || fs::exists(fs::symlink_status(dir / path))) return;
        own[path] = fmt::format("player's own {}", step);
        fakes::write_file(dir / path, own[path]);
        return;
      }
      case 3: {  // moves a folder to a place of their own and links it back
        const std::string& folder = pick(kLinkableFolders);
        std::error_code ec;
        auto st = fs::symlink_status(dir / folder, ec);
        if (!fs::is_directory(st) || fs::is_symlink(st) || !inside_without_links(dir, folder)) return;
        const fs::path moved = outside / fmt::format("folder-{}", ++made);
        fs::rename(dir / folder, moved);
        fs::create_directory_symlink(moved, dir / folder);
        return;
      }
      default: {  // puts a link to a file of their own at a file's place
        const std::string& path = pick(kLinkableFiles);
        std::error_code ec;
        auto st = fs::symlink_status(dir / path, ec);
        if (fs::exists(st) && !fs::is_regular_file(st)) return;
        if (!inside_without_links(dir, path)) return;
        const fs::path target = outside / fmt::format("file-{}", ++made);
        fakes::write_file(target, "player's linked file");
        fs::remove(dir / path);
        fs::create_symlink(target, dir / path);
        return;
      }
    }
  }
};

Result<std::uint64_t> update(const fs::path& dir, const fs::path& archive, ModpackUpdateStrategy strategy, int number) {
  UpdateMerge merge(dir, strategy);
  auto merged = merge.merge_archive(archive);
  if (!merged) {
    merge.record_partial(std::to_string(number), number);
    return tl::unexpected(merged.error());
  }
  return merge.finish(std::to_string(number), number);
}

TEST(UpdateMergeWalk, TheRulesHoldThroughARandomWalkOfVersionsPlayersAndStrategies) {
  constexpr ModpackUpdateStrategy kStrategies[] = {ModpackUpdateStrategy::Balanced, ModpackUpdateStrategy::Conservative,
                                                   ModpackUpdateStrategy::Overwrite};
  const char* names[] = {"balanced", "conservative", "overwrite"};
  int refused = 0, done = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    Walk walk(seed);
    const fs::path& dir = walk.dir;
    // The install: the first version's files, recorded.
    for (const auto& [path, bytes] : walk.version(1)) {
      fs::create_directories((dir / path).parent_path());
      fakes::write_file(dir / path, bytes);
    }
    ASSERT_TRUE(record_install_manifest(dir, "1", 1));
    for (int number = 2; number <= 14; ++number) {
      const int changes = std::uniform_int_distribution<int>(0, 3)(walk.random);
      for (int k = 0; k < changes; ++k) walk.player_changes(number);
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
      auto updated = update(dir, archive, strategy, number);
      const auto inside_after = tree_of(dir);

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
          if (path == core::kInstallManifestName) continue;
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
        for (const auto& [path, bytes] : files) EXPECT_EQ(fakes::read_file(dir / path), bytes) << path;
      }
      walk.edited.clear();
    }
  }
  // The walk reaches both outcomes, or it proves less than it says.
  EXPECT_GT(refused, 10);
  EXPECT_GT(done, 100);
}

}  // namespace
}  // namespace vornic::packs
