// A seeded random walk of installs, updates, toggles, removals and the player's edits over three
// DLCs that write the same files (z's second version ships x's first bytes of the options), where
// some changes fail: a version with an entry where the instance has its saves folder, a disk that
// fills up part-way, a process killed before one of the steps of an install, an update, an enable,
// a disable or a removal. The player also copies the instance as `cp -r` does (without file
// times), or to a new instance folder that the walk goes on in (the old one must stay as it was),
// and moves the config folder elsewhere behind a symbolic link while a DLC leaves, then back
// (what the folder holds then is the player's). The player deletes a file, turns one into a
// folder, or makes one a hard link to a file outside the instance, which must never be written
// through. One of the files has a name near the file system's 255-byte limit. A disable or a
// removal may meet a read-only folder or a full disk, which keep it recorded for the next change;
// the change that takes a killed one up may be killed itself. Some seeds start from the folders an earlier
// release wrote: x and z installed over the player's files by the release before today's, or by
// today's with its time marks, or a folder a killed removal left without its state.
//
// At every step the original and each content of the player's that a DLC wrote over is in some
// file of the instance (its backups count; the state files and cached packages do not). After
// every step that was not killed, and after the change that follows a killed one: each state
// lists what its cached package holds, each file of an enabled DLC is in place (with its content,
// another enabled DLC's for that path, or the player's), every DLC content in the instance is one
// that an enabled DLC lists there, and no copy set aside beside a file (`*.before-dlc-*`) holds a
// DLC's content; a change that failed left the instance as it was, and an install or an enable
// that was killed is undone by the next change unless it had written its state. Whenever no DLC
// is installed, each path holds the player's last own content (or is absent if the player never
// had it), nothing of the launcher's is left, and a set-aside copy remains only beside a path the
// player edited, holding a content the player had there.
//
// `make test` runs seeds 1 to 10. More: DLC_WALK_SEEDS="11-500" (a range) or "3,17,40" (a list),
// e.g. `DLC_WALK_SEEDS=11-200 build-check/tests/vornic-packs/test_vornic_packs
// --gtest_filter='Seeds/DlcWalk.*'`.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/json_write.h"
#include "vornic-core/sha.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::write_file;

std::vector<std::uint32_t> walk_seeds() {
  std::vector<std::uint32_t> seeds;
  const char* asked = std::getenv("DLC_WALK_SEEDS");
  std::string text = asked ? asked : "1-10";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    const std::size_t dash = item.find('-');
    const auto first = static_cast<std::uint32_t>(std::stoul(item.substr(0, dash)));
    const auto last = dash == std::string::npos ? first : static_cast<std::uint32_t>(std::stoul(item.substr(dash + 1)));
    for (std::uint32_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
  }
  return seeds;
}

constexpr std::string_view kSetAside = ".quenvar/dlc-set-aside/";

// As `cp -r` copies a folder: every file anew, with the time of the copy, and the copy in its place.
void copy_without_times(const fs::path& dir) {
  const fs::path copy = dir.parent_path() / (dir.filename().string() + ".copy");
  fs::copy(dir, copy, fs::copy_options::recursive);
  fs::remove_all(dir);
  fs::rename(copy, dir);
}

// x 1.0, then z 1.0, as an earlier release installed them over the player's files: x's folder
// keeps the player's config and options as backups, z's keeps x's options, with a later time
// (the release before today's) or the epoch (today's mark of a DLC's content).
void write_earlier_release(Dlc& t, const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& package_files,
                           bool marked) {
  for (const std::string id : {"x", "z"}) {
    InstalledDlcState state{1, id, "Extra", "1.0", true, 1, dlc_package_path(t.instance.dir, id).string(), {}};
    for (const auto& [path, digest] : package_files.at(id + " 1.0")) state.files.push_back({path, digest});
    write_file(dlc_state_dir(t.instance.dir, id) / "state.json", core::json::dump_pretty(to_json(state)));
    fs::copy_file(t.dir / "served" / (id + "1.zip"), dlc_package_path(t.instance.dir, id));
  }
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto backup = [&](const std::string& id, const std::string& path, const std::string& content, fs::file_time_type at) {
    const fs::path file = dlc_state_dir(t.instance.dir, id) / "backup" / path;
    write_file(file, content);
    fs::last_write_time(file, at);
  };
  backup("x", "config/a.cfg", "orig:config/a.cfg", then);
  backup("x", "options.txt", "orig:options.txt", then);
  backup("z", "options.txt", "x1:options.txt", marked ? fs::file_time_type{} : then + std::chrono::minutes(5));
  write_file(t.at("config/a.cfg"), "x1:config/a.cfg");
  write_file(t.at("options.txt"), "z1:options.txt");
  write_file(t.at("mods/m.jar"), "z1:mods/m.jar");
}

class DlcWalk : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DlcWalk, NeverLosesThePlayersContent) {
  const std::uint32_t seed = GetParam();
  // A name whose copy set aside beside it must be cut short to fit.
  const std::string long_path = "config/" + std::string(241, 'n') + ".cfg";
  const std::vector<std::string> paths = {"config/a.cfg", "options.txt", "mods/m.jar", long_path};
  const std::vector<std::string> ids = {"x", "y", "z"};
  // id -> version -> files; z's second version shares x's first content of options.txt. Version 3
  // is version 1 with an entry where the instance has a folder: it never installs.
  const std::map<std::string, std::map<int, std::vector<std::string>>> layout = {
      {"x", {{1, {"config/a.cfg", "options.txt"}}, {2, {"config/a.cfg"}}, {3, {"config/a.cfg", "options.txt", "saves"}}}},
      {"y", {{1, {"config/a.cfg", long_path}}, {2, {"config/a.cfg", "options.txt", "mods/m.jar"}}, {3, {"config/a.cfg", long_path, "saves"}}}},
      {"z", {{1, {"options.txt", "mods/m.jar"}}, {2, {"options.txt", long_path}}, {3, {"options.txt", "mods/m.jar", "saves"}}}},
  };
  auto dlc_content = [&](const std::string& id, int version, const std::string& path) {
    if (id == "z" && version == 2 && path == "options.txt") return std::string("x1:options.txt");
    if (version == 3 && path != "saves") version = 1;
    return id + std::to_string(version) + ":" + (path == long_path ? "long" : path);
  };
  Dlc t;
  std::map<std::string, std::string> url;  // "x1" -> address
  std::set<std::string> dlc_contents;
  // What each package holds and its digest, by id and version as a state records them ("x 1.0").
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> package_files;
  std::map<std::string, std::string> package_digest;
  std::map<std::string, std::string> content_of_digest;
  for (const auto& [id, versions] : layout) {
    for (const auto& [version, files] : versions) {
      std::vector<std::pair<std::string, std::string>> entries;
      for (const std::string& path : files) {
        entries.emplace_back(path, dlc_content(id, version, path));
        dlc_contents.insert(dlc_content(id, version, path));
      }
      const std::string key = id + std::to_string(version);
      url[key] = t.serve(key + ".zip", package(id, std::to_string(version) + ".0", entries));
      for (const auto& [path, content] : entries) {
        const std::string digest = core::sha_hex(core::DigestKind::Sha256, content);
        package_files[id + " " + std::to_string(version) + ".0"].emplace_back(path, digest);
        content_of_digest[digest] = content;
      }
      package_digest[id + " " + std::to_string(version) + ".0"] = fakes::sha256_hex(read_file(t.dir / "served" / (key + ".zip")));
    }
  }
  // The player's last own content of each path, and every content the player had there.
  std::map<std::string, std::optional<std::string>> last_own = {{"config/a.cfg", "orig:config/a.cfg"},
                                                                {"options.txt", "orig:options.txt"},
                                                                {"mods/m.jar", std::nullopt},
                                                                {long_path, "orig:long"}};
  std::map<std::string, std::set<std::string>> players_at;
  std::set<std::string> players;  // every content the player made, the originals included
  std::set<std::string> edited;   // the paths the player wrote
  for (const auto& [path, content] : last_own) {
    if (content) {
      write_file(t.at(path), *content);
      players.insert(*content);
      players_at[path].insert(*content);
    }
  }
  write_file(t.at("saves/world/level.dat"), "orig:level.dat");
  std::set<std::string> installed;
  // The first change takes up the folders an earlier release wrote before its own work.
  bool earlier = seed % 8 == 1 || seed % 8 == 2 || seed % 8 == 3;
  if (seed % 8 == 1 || seed % 8 == 2) {
    write_earlier_release(t, package_files, seed % 8 == 2);
    installed = {"x", "z"};
  } else if (seed % 8 == 3) {
    write_file(dlc_state_dir(t.instance.dir, "old") / "backup/mods/old-extra.jar", "old jar");
  }
  // What the player brought back behind the link, by path: theirs now, whoever wrote it.
  std::set<std::pair<std::string, std::string>> adopted;
  std::set<std::string> must_survive;
  std::set<std::string> gone;  // paths the player left without a file
  std::map<fs::path, std::string> outside_files;  // the targets of the player's hard links, with their content
  std::vector<std::pair<fs::path, std::map<std::string, std::string>>> old_instances;  // left by a copy, as they were
  auto snapshot = [](const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& file : fakes::list_files(dir)) out[file] = read_file(dir / file);
    return out;
  };
  auto links_outside = [&](const std::string& path) {
    std::error_code ec;
    for (const auto& [outside, content] : outside_files) {
      if (fs::equivalent(t.at(path), outside, ec)) return true;
    }
    return false;
  };
  // The path whose content a copy set aside beside it holds: a name cut short to fit ends in "~"
  // and 16 digits of a digest.
  auto aside_of = [&](const std::string& file) -> std::optional<std::string> {
    if (const std::size_t mark = file.find(".before-dlc-"); mark != std::string::npos) return file.substr(0, mark);
    if (file.starts_with(long_path.substr(0, 200)) && file.size() > 17 && file[file.size() - 17] == '~') return long_path;
    return std::nullopt;
  };
  std::size_t set_aside_lines = 0;
  auto log = [&](std::string_view line) {
    if (line.find("覆盖前的原文件已移至") != std::string_view::npos) ++set_aside_lines;
  };
  auto current = [&](const std::string& path) -> std::optional<std::string> {
    if (!fs::is_regular_file(fs::symlink_status(t.at(path)))) return std::nullopt;
    return t.content(path);
  };
  // Every file of the instance but the launcher's state files and cached packages, by content;
  // without `except` and its other names (a killed change's journal keeps what it moved as a hard
  // link, which the player's write into the file changes too); `lasting`: without the copies of an
  // unfinished change.
  // A copy an unfinished change made (in its journal's folder, or one the layer record on disk
  // does not name) is that change's: its undo may drop it.
  auto of_unfinished_change = [&](const std::string& file) {
    if (file.find("/unfinished/") != std::string::npos) return true;
    if (!file.starts_with(".quenvar/dlc-layers/kept/")) return false;
    const std::string record = fs::exists(t.at(".quenvar/dlc-layers/layers.json")) ? t.content(".quenvar/dlc-layers/layers.json") : "";
    return record.find("\"kept\": \"" + fs::path(file).filename().string() + "\"") == std::string::npos;
  };
  auto kept_contents = [&](const std::string& except, bool lasting = false) {
    std::multiset<std::string> out;
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      const std::string name = fs::path(file).filename().string();
      if (file == except || (file.starts_with(".quenvar/") && (name == "state.json" || name.starts_with("package.zip")))) {
        continue;
      }
      if (lasting && of_unfinished_change(file)) continue;
      std::error_code ec;
      if (!except.empty() && fs::equivalent(t.at(file), t.at(except), ec)) continue;
      out.insert(t.content(file));
    }
    return out;
  };
  std::uint32_t rng = seed;
  auto next = [&](std::uint32_t n) {
    rng = rng * 1664525u + 1013904223u;
    return (rng >> 8) % n;
  };
  // Runs a change; whatever its outcome, a content of the player's that left its place must
  // survive somewhere.
  auto dlc_step = [&](const std::function<Result<DownloadModpackResult>()>& run) {
    std::map<std::string, std::optional<std::string>> before;
    for (const std::string& path : paths) before[path] = current(path);
    auto r = run();
    for (const std::string& path : paths) {
      // A DLC's file the player kept (adopted) is a package's bytes too: never lost.
      if (before[path] && players.contains(*before[path]) && !dlc_contents.contains(*before[path]) &&
          current(path) != before[path]) {
        must_survive.insert(*before[path]);
      }
    }
    installed.clear();
    for (const std::string& id : ids) {
      if (fs::exists(dlc_state_dir(t.instance.dir, id) / "state.json")) installed.insert(id);
    }
    return r;
  };
  bool unfinished = false;  // a change was killed, and no change ran since
  auto check = [&](const std::string& what) {
    const auto kept = kept_contents("");
    for (const std::string& content : must_survive) {
      EXPECT_TRUE(kept.contains(content)) << "after " << what << ": lost " << content;
    }
    for (const auto& [outside, content] : outside_files) {
      EXPECT_EQ(read_file(outside), content) << "after " << what << ": written through the hard link " << outside;
    }
    // A killed change may leave its work half-done; the next change finishes or undoes it.
    if (unfinished) return;
    std::size_t set_aside = 0;
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      const auto aside = aside_of(file);
      if (!aside) continue;
      ++set_aside;
      const std::string& path = *aside;
      EXPECT_TRUE(!dlc_contents.contains(t.content(file)) || adopted.contains({path, t.content(file)}))
          << "after " << what << ": a DLC's content set aside in " << file;
    }
    EXPECT_EQ(set_aside, set_aside_lines) << "after " << what << ": one line for each copy set aside";
  };
  // Whether an enabled DLC lists `content` at `path`.
  auto enabled_lists = [&](const std::string& path, const std::string& content) {
    for (const std::string& id : installed) {
      auto state = read_dlc_state(t.instance.dir, id);
      if (!state || !state->enabled) continue;
      for (const InstalledDlcFile& f : state->files) {
        if (f.path == path && f.sha256 == core::sha_hex(core::DigestKind::Sha256, content)) return true;
      }
    }
    return false;
  };
  // Whether an enabled DLC lists `path`: a disabled one holds no layer of it, so it keeps
  // nothing of the player's there.
  auto enabled_lists_path = [&](const std::string& path) {
    for (const std::string& id : installed) {
      auto state = read_dlc_state(t.instance.dir, id);
      if (!state || !state->enabled) continue;
      for (const InstalledDlcFile& f : state->files) {
        if (f.path == path) return true;
      }
    }
    return false;
  };
  // State, package and files agree.
  auto check_agreement = [&](const std::string& what) {
    std::set<std::pair<std::string, std::string>> listed;  // by the enabled DLCs
    std::map<std::string, std::vector<std::string>> wanted;  // path -> the enabled DLCs that write it
    for (const std::string& id : installed) {
      auto state = read_dlc_state(t.instance.dir, id);
      ASSERT_TRUE(state) << what << ": " << state.error().message;
      const std::string key = id + " " + state->version;
      ASSERT_TRUE(package_digest.contains(key)) << what << ": " << id << " records version " << state->version;
      EXPECT_EQ(fakes::sha256_hex(read_file(dlc_package_path(t.instance.dir, id))), package_digest.at(key))
          << what << ": the package of " << id << " is not version " << state->version;
      std::vector<std::pair<std::string, std::string>> recorded;
      for (const InstalledDlcFile& f : state->files) recorded.emplace_back(f.path, f.sha256);
      EXPECT_EQ(recorded, package_files.at(key)) << what << ": " << id;
      if (!state->enabled) continue;
      listed.insert(recorded.begin(), recorded.end());
      for (const auto& [path, digest] : recorded) wanted[path].push_back(id);
    }
    for (const auto& [path, writers] : wanted) {
      const auto now = current(path);
      const bool fits = now ? (players.contains(*now) || listed.contains({path, core::sha_hex(core::DigestKind::Sha256, *now)}))
                            : gone.contains(path);
      EXPECT_TRUE(fits) << what << ": " << path << " of the enabled " << fmt::format("{}", fmt::join(writers, ","))
                        << " holds " << now.value_or("nothing");
    }
    EXPECT_FALSE(t.present("mods/old-extra.jar")) << what << ": a backup whose owner is unknown was put in place";
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      if (file.starts_with(".quenvar/") || aside_of(file)) continue;
      const std::string content = t.content(file);
      if (!dlc_contents.contains(content) || adopted.contains({file, content})) continue;
      EXPECT_TRUE(listed.contains({file, core::sha_hex(core::DigestKind::Sha256, content)}))
          << what << ": " << file << " holds " << content << ", which no enabled DLC lists there";
    }
  };
  // With no DLC installed, every path is the player's again.
  auto check_all_removed = [&](const std::string& what) {
    for (const std::string& path : paths) {
      EXPECT_EQ(current(path), last_own.at(path)) << what << ": " << path << " is not the player's last own content";
    }
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      // What had no place to go back to is kept in the set-aside folder: the player's, never a DLC's.
      if (const std::size_t at = file.find('/', std::string(kSetAside).size()); file.starts_with(kSetAside)) {
        std::string path = file.substr(at + 1);
        if (const std::size_t n = path.rfind('.'); n != std::string::npos && path.substr(n + 1).find_first_not_of("0123456789") == std::string::npos) path.resize(n);
        EXPECT_TRUE(players_at[path].contains(t.content(file)) || t.content(file) == "old jar")
            << what << ": " << file << " holds " << t.content(file) << ", which the player never had at " << path;
        continue;
      }
      EXPECT_FALSE(file.starts_with(".quenvar/")) << what << ": " << file << " is left";
      const auto aside = aside_of(file);
      if (!aside) continue;
      const std::string& path = *aside;
      EXPECT_TRUE(edited.contains(path)) << what << ": " << file << " set aside, but the player never edited " << path;
      EXPECT_TRUE(players_at[path].contains(t.content(file)))
          << what << ": " << file << " holds " << t.content(file) << ", which the player never had there";
    }
  };

  // Every step so far, each with what it left at the three paths: printed when a check fails.
  std::vector<std::string> history;
  auto note_step = [&](const std::string& what) {
    std::string line = what + " ->";
    for (const std::string& path : paths) line += " " + current(path).value_or("-");
    history.push_back(std::move(line));
  };
  struct PrintOnFailure {
    const std::vector<std::string>& history;
    ~PrintOnFailure() {
      if (::testing::Test::HasFailure()) ADD_FAILURE() << "the steps:\n" << fmt::format("{}", fmt::join(history, "\n"));
    }
  } print_on_failure{history};
  for (int step = 0; step < 160 && !::testing::Test::HasFailure(); ++step) {
    const std::string id = ids[next(3)];
    const bool is_installed = installed.contains(id);
    const std::uint32_t op = next(100);
    int version = 1 + static_cast<int>(next(2));
    std::string what = fmt::format("seed {} step {} op {} {}", seed, step, op, id);
    if (op < 20) {
      const std::string& path = paths[next(4)];
      std::uint32_t how = next(10);  // a write, or 7: a delete, 8: a folder, 9: a hard link
      const auto was = current(path);
      // A delete the launcher can tell: of a DLC's file (what lay under it shows when the DLC
      // leaves), or with no DLC installed. After an edit over a DLC's file that no change saw, it
      // could not tell the player's delete from a delete of the DLC's file: then a write.
      const bool dlcs_file = was && dlc_contents.contains(*was) &&
                             std::none_of(adopted.begin(), adopted.end(), [&](const auto& a) { return a.first == path; });
      if (how == 7 && !dlcs_file && !(installed.empty() && !unfinished)) how = 0;
      const std::string edit = fmt::format("edit {} of {}", step, path);
      if (was && must_survive.contains(*was) && !kept_contents(path, true).contains(*was)) {
        must_survive.erase(*was);  // the player wrote over their own only copy
      }
      if (fs::is_directory(fs::symlink_status(t.at(path)))) {
        must_survive.erase(t.content(path + "/inner"));  // the player's own folder goes
        fs::remove_all(t.at(path));
      }
      // A hard link is replaced, as an editor saves; a plain file is written into.
      if (how >= 7 || links_outside(path)) fs::remove(t.at(path));
      edited.insert(path);
      if (how == 7 || how == 8) {
        if (how == 8 || !dlcs_file) last_own[path] = std::nullopt;
        gone.insert(path);
        if (how == 8) {
          write_file(t.at(path + "/inner"), edit);
          players.insert(edit);
          must_survive.insert(edit);
        }
        note_step(what + (how == 7 ? " delete" : " folder"));
        check(what + (how == 7 ? " delete" : " folder"));
        continue;
      }
      if (how == 9) {
        const fs::path outside = t.dir / fmt::format("linked-{}", step);
        write_file(outside, edit);
        outside_files[outside] = edit;
        fs::create_directories(t.at(path).parent_path());
        fs::create_hard_link(outside, t.at(path));
      } else {
        write_file(t.at(path), edit);
      }
      gone.erase(path);
      players.insert(edit);
      players_at[path].insert(edit);
      last_own[path] = edit;
      note_step(what + (how == 9 ? " link" : " edit"));
      check(what + (how == 9 ? " link" : " edit"));
      continue;
    }
    if (op < 23) {
      if (next(2) == 0) {
        copy_without_times(t.instance.dir);
      } else {
        // A copy to a new instance folder: the walk goes on there, and nothing may touch the old.
        const fs::path fresh = t.dir / fmt::format("inst-{}", step);
        fs::copy(t.instance.dir, fresh, fs::copy_options::recursive);
        old_instances.emplace_back(t.instance.dir, snapshot(t.instance.dir));
        t.instance.dir = fresh;
      }
      note_step(what + " copy");
      check(what + " copy");
      continue;
    }
    if (op < 26 && !unfinished && !installed.empty()) {
      // The config folder moves elsewhere behind a link while a DLC leaves, then comes back.
      const std::string leaving = *std::next(installed.begin(), static_cast<std::ptrdiff_t>(next(static_cast<std::uint32_t>(installed.size()))));
      fs::create_directories(t.at("config"));
      fs::rename(t.at("config"), t.dir / "shared-config");
      fs::create_directory_symlink(t.dir / "shared-config", t.at("config"));
      what += " " + leaving + (op < 24 ? " disable" : " remove") + " behind a link";
      auto r = dlc_step([&] { return op < 24 ? set_dlc_enabled(t.instance, leaving, false, log) : remove_dlc(t.instance, leaving, log); });
      earlier = false;
      fs::remove(t.at("config"));
      fs::rename(t.dir / "shared-config", t.at("config"));
      ASSERT_TRUE(r) << what << ": " << r.error().message;
      // The leaving DLC's file stayed behind the link, given up: the player's now. Another
      // enabled DLC's file is still that DLC's.
      for (const std::string& path : paths) {
        if (!path.starts_with("config/")) continue;
        // Where the player had deleted the DLC's file, what lay under it went to the set-aside
        // folder once no enabled DLC holds the path (a disabled one, installed still, holds none).
        if (!current(path) && gone.contains(path) && !enabled_lists_path(path)) last_own[path] = std::nullopt;
        if (auto now = current(path); now && dlc_contents.contains(*now) && !enabled_lists(path, *now)) {
          adopted.emplace(path, *now);
          players.insert(*now);
          players_at[path].insert(*now);
          last_own[path] = *now;
          edited.insert(path);
        }
      }
      note_step(what);
      check(what);
      check_agreement(what);
      if (installed.empty()) check_all_removed(what);
      continue;
    }
    Result<DownloadModpackResult> r;
    // A change after a killed one first finishes or undoes that one: `before` is not its start.
    const bool after_unfinished = unfinished || std::exchange(earlier, false);
    bool may_fail = false;
    bool killed = false;
    bool refused = false;  // a disable or removal that met a place failing for now: recorded for the next change
    bool undone_when_killed = true;  // an install, an update or an enable; a disable or removal is completed
    const auto before = t.tree();
    DlcChangeFaults faults;
    auto maybe_kill = [&](std::uint32_t steps) {
      if (next(100) >= 25) return;
      faults.proceed = [killed_at = next(steps)](std::size_t at) { return at < killed_at; };
      what += " killed";
      killed = true;
      may_fail = true;
    };
    // A folder the player cannot write, or a full disk, while a DLC leaves.
    auto maybe_refuse = [&] {
      if (killed || next(100) >= 12) return;
      if (next(2) == 0) {
        const std::string folder = std::vector<std::string>{"config", "", "mods"}[next(3)];
        faults.put_back_error = [dir = folder.empty() ? t.instance.dir : t.at(folder)](const fs::path& place) {
          return place.parent_path() == dir ? EROFS : 0;
        };
        what += " with " + (folder.empty() ? std::string("the instance folder") : folder) + " read-only";
      } else {
        faults.write_error = [] { return ENOSPC; };
        what += " on a full disk";
      }
      refused = true;
      may_fail = true;
    };
    for (const std::string& path : paths) {
      // A DLC that writes where the player made a folder fails, and is undone.
      if (fs::is_directory(fs::symlink_status(t.at(path)))) may_fail = true;
    }
    if (op < 50 || !is_installed) {
      const bool update = op >= 40 && is_installed;
      const std::uint32_t fault = next(100);
      if (fault < 10) {
        version = 3;
        what += " meeting the saves folder";
      } else if (fault < 25) {
        faults.write_error = [blocks = std::make_shared<std::uint32_t>(0), failing = next(6)] {
          return (*blocks)++ == failing ? ENOSPC : 0;
        };
        what += " on a disk that fills up";
      } else if (fault < 40) {
        faults.proceed = [killed_at = next(24)](std::size_t at) { return at < killed_at; };
        what += " killed";
        killed = true;
      }
      may_fail = may_fail || fault < 40;
      what += update ? " update" : " install";
      r = dlc_step([&] {
        return install_dlc_package(t.client, t.events, t.instance,
                                   {id, url.at(id + std::to_string(version)), {}, update, static_cast<std::uint64_t>(step) + 2}, log,
                                   faults);
      });
    } else if (op < 65) {
      maybe_kill(16);
      what += " enable";
      r = dlc_step([&] { return set_dlc_enabled(t.instance, id, true, log, faults); });
    } else if (op < 82) {
      maybe_kill(16);
      maybe_refuse();
      undone_when_killed = false;
      what += " disable";
      r = dlc_step([&] { return set_dlc_enabled(t.instance, id, false, log, faults); });
    } else {
      maybe_kill(16);
      maybe_refuse();
      undone_when_killed = false;
      what += " remove";
      r = dlc_step([&] { return remove_dlc(t.instance, id, log, faults); });
    }
    if (!r && after_unfinished && !fs::exists(dlc_state_dir(t.instance.dir, id) / "state.json")) {
      may_fail = true;  // the killed change it completed first was this DLC's removal
    }
    if (!may_fail) {
      ASSERT_TRUE(r) << what << ": " << r.error().message;
    }
    if (version == 3) {
      EXPECT_FALSE(r) << what;
    }
    if (!r && !killed && !refused && !after_unfinished) {
      EXPECT_EQ(t.tree(), before) << what << " failed with " << r.error().message;
    }
    unfinished = !r && (killed || refused);
    if (unfinished && next(2) == 0) {
      // A change that finds the flag as it is takes up the killed one first: an install, an
      // update or an enable is undone unless it had written its state (each install writes
      // another installed_at), a disable or a removal is completed.
      const std::string state_file = ".quenvar/dlc/" + id + "/state.json";
      const auto left_tree = t.tree();
      const bool written =
          left_tree.contains(state_file) && (!before.contains(state_file) || left_tree.at(state_file) != before.at(state_file));
      auto left = read_dlc_state(t.instance.dir, id);
      DlcChangeFaults again;
      const bool killed_again = next(3) == 0;
      if (killed_again) again.proceed = [killed_at = next(12)](std::size_t at) { return at < killed_at; };
      auto taken = dlc_step([&] { return set_dlc_enabled(t.instance, id, !left || left->enabled, log, again); });
      unfinished = killed_again && !taken;
      what += killed_again ? ", then taken up by a change killed itself" : ", then taken up";
      if (!unfinished && undone_when_killed && !written && !after_unfinished) {
        EXPECT_EQ(t.tree(), before) << what << ": not undone by the next change";
      }
    }
    note_step(r ? what : what + " (failed: " + r.error().message + ")");
    check(what);
    if (!unfinished) {
      check_agreement(what);
      if (installed.empty()) check_all_removed(what);
    }
  }
  if (unfinished) {
    // As a launch does with what a killed change left.
    auto taken_up = recover_unfinished_dlc_changes(t.instance.dir, log);
    ASSERT_TRUE(taken_up) << taken_up.error().message;
  }
  for (const std::string& id : ids) {
    if (!fs::exists(dlc_state_dir(t.instance.dir, id) / "state.json")) continue;
    ASSERT_TRUE(dlc_step([&] { return remove_dlc(t.instance, id, log); })) << "final remove " << id;
    unfinished = false;
    check("final remove " + id);
  }
  check_all_removed("after the final removals");
  for (const auto& [dir, files] : old_instances) {
    EXPECT_EQ(snapshot(dir), files) << "the instance copied away from, " << dir << ", changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DlcWalk, ::testing::ValuesIn(walk_seeds()),
                         [](const ::testing::TestParamInfo<std::uint32_t>& seed) { return "seed" + std::to_string(seed.param); });

}  // namespace
}  // namespace vornic::packs
