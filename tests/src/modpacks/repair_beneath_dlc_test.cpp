// A repair meets an enabled DLC, held against its twin instance that goes through the same steps
// without the DLC: the repaired pack file goes beneath the DLC's file, which stays, and once the
// DLC has left (or a later update dropped or changed the path, and then it left) the instance
// holds what the twin holds.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "repair_test_support.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/vornic-packs/dlc_test_support.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

// Every file of the instance outside the launcher's own, with its content, the instance's place
// and name written alike (the launch document names them).
std::map<std::string, std::string> pack_side_files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto [path, what] : tree_of(dir)) {
    if (what == "folder" || vornic::core::is_launcher_state_path(path)) continue;
    for (const std::string& own : {dir.string(), dir.filename().string()}) {
      for (auto at = what.find(own); at != std::string::npos; at = what.find(own, at)) what.replace(at, own.size(), "<instance>");
    }
    out.emplace(path, what);
  }
  return out;
}

struct DlcRepairEnv : RepairEnv {
  Dlc dlc;

  DlcRepairEnv() { dlc.instance.dir = dir; }

  // Version `version` of a ".mrpack": each of `downloads` (path -> bytes) served under
  // "/files/{version}/{path}", and "config/c.cfg" as an override.
  fs::path mrpack(int version, const std::map<std::string, std::string>& downloads) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& [path, bytes] : downloads) {
      const std::string served = fmt::format("/files/{}/{}", version, path);
      server.route(served, FakeResponse(200, bytes));
      files.push_back({{"path", path},
                       {"hashes", {{"sha512", sha512_hex(bytes)}, {"sha1", sha1_hex(bytes)}}},
                       {"downloads", {server.url(served)}},
                       {"fileSize", bytes.size()}});
    }
    nlohmann::json index = {{"formatVersion", 1},       {"game", "minecraft"},
                            {"versionId", std::to_string(version)}, {"name", "Pack"},
                            {"dependencies", {{"minecraft", "1.20.1"}}}, {"files", files}};
    const fs::path p = tmp / fmt::format("v{}-{}.mrpack", version, ++archives);
    write_zip(p, {{"modrinth.index.json", index.dump()}, {"overrides/config/c.cfg", fmt::format("c {}", version)}});
    return p;
  }
  // The download of `path` in `version` answers other bytes than the index names.
  void damage(int version, const std::string& path) {
    server.route(fmt::format("/files/{}/{}", version, path), FakeResponse(200, "damaged"));
  }
  // Installs or updates both instances from `archive`; yields how many failures each recorded.
  std::pair<std::size_t, std::size_t> both(const fs::path& archive, const std::string& strategy = {}) {
    std::vector<std::size_t> failed;
    for (const char* name : {"Inst", "Twin"}) {
      ImportZipArgs args = import_zip_args(archive.string(), name, "pack");
      args.update_existing = !strategy.empty();
      args.update_strategy = strategy;
      auto r = run_import_zip(args, services, events);
      EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
      failed.push_back(r ? r->partial_failures.size() : 0);
    }
    return {failed[0], failed[1]};
  }
  // Repairs `path` in both instances, downloading it again or from the picked file `bytes`.
  void repair_both(const std::string& path, bool by_download, const std::string& bytes) {
    write_file(tmp / "picked.jar", bytes);
    for (std::uint32_t id : {7u, 8u}) {
      auto r = by_download ? redownload_instance_failure(id, path, repairs, events)
                           : repair_instance_failure_with_file(id, path, (tmp / "picked.jar").string(), repairs);
      ASSERT_TRUE(r) << "instance " << id << ": " << r.error();
    }
  }
  int archives = 0;
};

enum class Then { Disable, Remove, DropsPath, ChangesPath };

TEST(RepairBeneathDlc, ARepairedFileShowsOnceTheDlcLeavesAsInTheTwin) {
  struct Case {
    const char* name;
    Then then;
    const char* strategy;  // of the later update
  } const cases[] = {
      {"the DLC disabled", Then::Disable, ""},
      {"the DLC removed", Then::Remove, ""},
      {"v2 drops the path (balanced), the DLC removed", Then::DropsPath, "balanced"},
      {"v2 drops the path (overwrite), the DLC removed", Then::DropsPath, "overwrite"},
      {"v2 changes the path (balanced), the DLC removed", Then::ChangesPath, "balanced"},
      {"v2 changes the path (conservative), the DLC removed", Then::ChangesPath, "conservative"},
      {"v2 changes the path (overwrite), the DLC removed", Then::ChangesPath, "overwrite"},
  };
  for (const bool by_download : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}, {}", by_download ? "downloaded again" : "from a picked file", c.name));
      DlcRepairEnv env;
      const fs::path v1 = env.mrpack(1, {{"mods/x-1.jar", "x-1 v1"}});
      env.damage(1, "mods/x-1.jar");
      ASSERT_EQ(env.both(v1), std::make_pair(std::size_t{1}, std::size_t{1}));
      ASSERT_TRUE(env.dlc.install("x", env.dlc.serve("x", package("x", "1", {{"mods/x-1.jar", "dlc x-1"}}))));
      env.server.route("/files/1/mods/x-1.jar", FakeResponse(200, "x-1 v1"));

      env.repair_both("mods/x-1.jar", by_download, "x-1 v1");
      EXPECT_EQ(content_of(env.dir / "mods/x-1.jar"), "dlc x-1") << "the DLC's file stays while it is enabled";
      EXPECT_EQ(packs::read_install_manifest(env.dir), packs::read_install_manifest(env.twin));

      switch (c.then) {
        case Then::Disable: ASSERT_TRUE(env.dlc.run("dx", {})); break;
        case Then::Remove: ASSERT_TRUE(env.dlc.run("rx", {})); break;
        case Then::DropsPath:
        case Then::ChangesPath: {
          const auto v2 = c.then == Then::DropsPath ? env.mrpack(2, {{"mods/x-2.jar", "x-2 v2"}})
                                                    : env.mrpack(2, {{"mods/x-1.jar", "x-1 v2"}});
          ASSERT_EQ(env.both(v2, c.strategy), std::make_pair(std::size_t{0}, std::size_t{0}));
          ASSERT_TRUE(env.dlc.run("rx", {}));
          break;
        }
      }
      EXPECT_EQ(pack_side_files(env.dir), pack_side_files(env.twin));
      EXPECT_EQ(packs::read_install_manifest(env.dir), packs::read_install_manifest(env.twin));
    }
  }
}

// The update's own download fails beneath a DLC's file, and the player repairs it: the repaired
// bytes go beneath too, the manifest lists them (not v1's bytes, which lay there before), and they
// show once the DLC leaves, with nothing set aside beside them. The player who edits the file the
// DLC shows keeps the edit, as in the twin, where the edit went over the repaired pack file.
TEST(RepairBeneathDlc, AnUpdatesFailedDownloadRepairedUnderTheDlcShowsOnceItLeaves) {
  for (const bool by_download : {true, false}) {
    for (const bool removed : {false, true}) {
      for (const bool edited : {false, true}) {
        SCOPED_TRACE(fmt::format("{}, the DLC {}{}", by_download ? "downloaded again" : "from a picked file",
                                 removed ? "removed" : "disabled", edited ? ", the player's edit over it" : ""));
        DlcRepairEnv env;
        ASSERT_EQ(env.both(env.mrpack(1, {{"mods/x.jar", "x v1"}})), std::make_pair(std::size_t{0}, std::size_t{0}));
        ASSERT_TRUE(env.dlc.install("d", env.dlc.serve("d", package("d", "1", {{"mods/x.jar", "dlc x"}}))));
        const fs::path v2 = env.mrpack(2, {{"mods/x.jar", "x v2"}});
        env.damage(2, "mods/x.jar");
        ASSERT_EQ(env.both(v2, "balanced"), std::make_pair(std::size_t{1}, std::size_t{1}));
        env.server.route("/files/2/mods/x.jar", FakeResponse(200, "x v2"));

        env.repair_both("mods/x.jar", by_download, "x v2");
        EXPECT_EQ(content_of(env.dir / "mods/x.jar"), "dlc x");
        const auto listed = packs::read_install_manifest(env.dir);
        ASSERT_TRUE(listed && listed->contains("mods/x.jar"));
        EXPECT_EQ(listed->at("mods/x.jar"), sha256_hex("x v2")) << "the manifest lists the repaired bytes";
        EXPECT_EQ(listed, packs::read_install_manifest(env.twin));
        if (edited) {
          write_file(env.dir / "mods/x.jar", "player's edit");
          write_file(env.twin / "mods/x.jar", "player's edit");
        }
        ASSERT_TRUE(env.dlc.run(removed ? "rd" : "dd", {}));
        EXPECT_EQ(content_of(env.dir / "mods/x.jar"), edited ? "player's edit" : "x v2");
        EXPECT_EQ(pack_side_files(env.dir), pack_side_files(env.twin)) << "nothing set aside";
        EXPECT_EQ(packs::read_install_manifest(env.dir), packs::read_install_manifest(env.twin));
      }
    }
  }
}

}  // namespace
}  // namespace quenvar::modpacks
