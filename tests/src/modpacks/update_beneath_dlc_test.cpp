// An update with a core archive meets an enabled DLC: what it places beneath the DLC's files (a
// core archive's file, a download) shows once the DLC leaves, as in the twin instance that went
// through the same steps without it; and an update that places nothing beneath leaves the DLCs'
// layer record as it was, so the player's own file there is set aside when the DLC leaves.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pack_versions.h"
#include "src/modpacks/modpack_install.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

const fs::path kLayers = ".quenvar/dlc-layers/layers.json";
const fs::path kKept = ".quenvar/dlc-layers/kept";

struct DlcUpdateEnv : PackVersionsEnv {
  vornic::core::HttpClient dlc_client{packs::pack_archive_client_settings()};
  int served = 0;

  packs::DlcInstance instance_of(const std::string& name) const { return {dir(name), name, "pack", "1.20.1"}; }

  // Installs (no strategy) or updates `name` from `pack` with the core archive `core` (none: without one).
  tl::expected<packs::DownloadModpackResult, std::string> run(PackRoute route, const fs::path& pack, const std::vector<ZipEntry>& core,
                                                       const std::string& name, const std::string& strategy = {}) {
    const std::string pack_at = fmt::format("/served/{}/{}", ++served, pack.filename().string());
    cdn.route(pack_at, FakeResponse(200, read_file(pack)));
    DownloadModpackArgs a;
    a.modpack_id = "pack";
    a.version_id = pack.filename().string();
    a.instance_name = name;
    a.download_url = cdn.url(pack_at);
    a.archive_type = route == PackRoute::Modrinth ? "mrpack" : "zip";  // a CurseForge archive by its manifest
    a.update_existing = !strategy.empty();
    if (!strategy.empty()) a.update_strategy = strategy;
    if (!core.empty()) {
      const fs::path core_zip = tmp / fmt::format("core-{}.zip", served);
      write_zip(core_zip, core);
      const std::string core_at = fmt::format("/served/{}/core.zip", served);
      cdn.route(core_at, FakeResponse(200, read_file(core_zip)));
      a.core_download_url = cdn.url(core_at);
    }
    return run_modpack_install(a, services, events);
  }

  ::testing::AssertionResult install_dlc(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<ZipEntry> package{{"metadata.json", R"({"format_version":1,"id":"d","name":"D","version":"1"})"},
                                  {".minecraft/", ""}};
    for (const auto& [path, bytes] : files) package.push_back({".minecraft/" + path, bytes});
    const fs::path zip = tmp / fmt::format("dlc-{}.zip", ++served);
    write_zip(zip, package);
    const std::string at = fmt::format("/served/{}/dlc.zip", served);
    cdn.route(at, FakeResponse(200, read_file(zip)));
    auto dlc = packs::install_dlc_package(dlc_client, events, instance_of(name), {"d", cdn.url(at), std::nullopt, false, 1});
    if (!dlc) return ::testing::AssertionFailure() << dlc.error().message;
    return ::testing::AssertionSuccess();
  }
};

// The failed files an instance's record names, by path.
std::vector<std::string> failed_paths(const fs::path& dir) {
  std::vector<std::string> out;
  auto record = packs::read_failure_record(dir);
  EXPECT_TRUE(record) << record.error().message;
  if (record && *record) {
    for (const auto& f : (*record)->failures) out.push_back(f.path);
  }
  return out;
}

// The kept copies beneath the DLCs.
std::vector<std::string> kept_copies(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / kKept, ec)) out.push_back(e.path().filename().string());
  return out;
}

// An update places a core file and a download beneath an enabled DLC, one over a file of v1 and
// the other where nothing lies beneath: once the DLC leaves, the instance, its manifest and its
// failures are the twin's, which never had the DLC, and no kept copy stays. A download whose
// bytes already lie beneath is placed as surely as one it writes, and a path the core archive and
// a download both hold has one copy beneath. The empty folder a disabled DLC's file left stands in
// the way of no file, not even under "conservative".
TEST(UpdateBeneathDlc, ACoreFileAndADownloadBeneathADlcShowOnceItLeavesAsInTheTwin) {
  struct Arrangement {
    const char* name;
    bool x_in_v1;     // v1 downloads "mods/x.jar" (else the download is new in v2, nothing beneath it)
    bool core_in_v1;  // v1's core archive holds "config/core.cfg" (else it is new in v2)
    bool x_kept = false;      // v1's "mods/x.jar" already has v2's bytes
    bool players_x = false;   // the player's own "mods/x.jar", unlisted, has v2's bytes
    bool core_x = false;      // v2's core archive holds "mods/x.jar" too
    bool every_variant = true;  // else only the player's edit under "balanced", where it shows
    // The DLC ships only "mods/x.jar/dlc.txt" and is disabled before the update, which leaves the
    // folder "mods/x.jar/" empty; the update is "conservative" alone.
    bool emptied_folder = false;
  } const arrangements[] = {
      {.name = "a new download and a core file over v1's", .x_in_v1 = false, .core_in_v1 = true},
      {.name = "a download over v1's and a new core file", .x_in_v1 = true, .core_in_v1 = false},
      {.name = "a download of the bytes v1 placed", .x_in_v1 = true, .core_in_v1 = true, .x_kept = true,
       .every_variant = false},
      {.name = "a download of the bytes of the player's own file", .x_in_v1 = false, .core_in_v1 = true,
       .players_x = true, .every_variant = false},
      {.name = "a download of a path the core archive holds too", .x_in_v1 = false, .core_in_v1 = true,
       .core_x = true, .every_variant = false},
      {.name = "a download where a disabled DLC's files left an empty folder", .x_in_v1 = false, .core_in_v1 = true,
       .emptied_folder = true},
  };
  using Variant = std::pair<const char*, bool>;  // the strategy, and whether the player edits the DLC's files
  const std::vector<Variant> every_strategy = {{"balanced", false}, {"overwrite", false}, {"balanced", true}};
  const std::vector<Variant> conservative = {{"conservative", false}};
  const std::pair<const char*, PackRoute> routes[] = {{".mrpack", PackRoute::Modrinth}, {"CurseForge", PackRoute::CurseForge}};
  DlcUpdateEnv env;
  int n = 0;
  for (const auto& [route_name, route] : routes) {
    for (const Arrangement& a : arrangements) {
      for (const auto& [strategy, edited] : a.emptied_folder ? conservative : every_strategy) {
        if (!a.every_variant && !edited) continue;
        SCOPED_TRACE(fmt::format("{}, {}, {}{}", route_name, a.name, strategy,
                                 edited ? ", the player's edit over the DLC's files" : ""));
        const std::string with = fmt::format("with-{}", ++n);
        const std::string twin = fmt::format("twin-{}", n);
        std::vector<ZipEntry> core_v1{{"config/base.cfg", "base 1"}};
        if (a.core_in_v1) core_v1.push_back({"config/core.cfg", "core 1"});
        std::vector<ZipEntry> core_v2{{"config/base.cfg", "base 2"}, {"config/core.cfg", "core 2"}};
        if (a.core_x) core_v2.push_back({"mods/x.jar", "core x"});
        const fs::path v1 = env.pack(route, 1, {.x = a.x_in_v1, .x_as = a.x_kept ? 2 : 0});
        const fs::path v2 = env.pack(route, 2, {.x = true});
        for (const std::string& name : {with, twin}) {
          auto installed = env.run(route, v1, core_v1, name);
          ASSERT_TRUE(installed) << installed.error();
          if (a.players_x) write_file(env.dir(name) / "mods/x.jar", "x 2");
        }
        if (a.emptied_folder) {
          ASSERT_TRUE(env.install_dlc(with, {{"mods/x.jar/dlc.txt", "dlc"}}));
          ASSERT_TRUE(packs::set_dlc_enabled(env.instance_of(with), "d", false));
          ASSERT_TRUE(fs::is_directory(env.dir(with) / "mods/x.jar")) << "the DLC's folder stays, emptied";
        } else {
          ASSERT_TRUE(env.install_dlc(with, {{"config/core.cfg", "dlc core"}, {"mods/x.jar", "dlc x"}, {"config/own.cfg", "dlc own"}}));
        }

        for (const std::string& name : {with, twin}) {
          auto updated = env.run(route, v2, core_v2, name, strategy);
          ASSERT_TRUE(updated) << updated.error();
        }
        if (!a.emptied_folder) {
          EXPECT_EQ(content_of(env.dir(with) / "config/core.cfg"), "dlc core") << "the DLC's file stays while it is enabled";
          EXPECT_EQ(content_of(env.dir(with) / "mods/x.jar"), "dlc x");
        }
        if (edited) {
          // Over the pack's files the update placed beneath the DLC: once it leaves, the edits
          // stand as they stand in the twin, with nothing set aside beside them.
          for (const std::string& name : {with, twin}) {
            write_file(env.dir(name) / "config/core.cfg", "player's core");
            write_file(env.dir(name) / "mods/x.jar", "player's x");
          }
        }

        ASSERT_TRUE(packs::remove_dlc(env.instance_of(with), "d"));
        EXPECT_EQ(held_files(env.dir(with), with), held_files(env.dir(twin), twin));
        EXPECT_EQ(packs::read_install_manifest(env.dir(with)), packs::read_install_manifest(env.dir(twin)));
        EXPECT_EQ(failed_paths(env.dir(with)), failed_paths(env.dir(twin)));
        EXPECT_EQ(kept_copies(env.dir(with)), std::vector<std::string>{}) << "no kept copy is left";
      }
    }
  }
}

// The player's own "mods/x.jar", which v1 does not list, lies beneath the DLC. v2 lists it, and
// places nothing there: its download fails, its core archive refuses it, or "conservative" keeps
// the player's file. The layer record stays as it was, so when the player has edited the file the
// DLC shows and the DLC leaves, the player's original is set aside beside the edit, never lost.
TEST(UpdateBeneathDlc, AnUpdateThatPlacesNothingBeneathLeavesThePlayersFileToBeSetAside) {
  struct Case {
    const char* name;
    const char* strategy;
    bool download_fails;
    std::vector<ZipEntry> core;  // v2's core archive
    bool refused;
  } const cases[] = {
      {"the download fails", "balanced", true, {}, false},
      {"the core archive refuses the update", "balanced", false, {{"mods/p0-2.jar/inner", "inner"}}, true},
      {"conservative keeps the player's file", "conservative", false, {}, false},
  };
  DlcUpdateEnv env;
  const fs::path v1 = env.pack(PackRoute::Modrinth, 1, {});
  const fs::path v2 = env.pack(PackRoute::Modrinth, 2, {.x = true});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = fmt::format("player-{}", ++n);
    const fs::path dir = env.dir(name);
    auto installed = env.run(PackRoute::Modrinth, v1, {}, name);
    ASSERT_TRUE(installed) << installed.error();
    write_file(dir / "mods/x.jar", "player's x");
    ASSERT_TRUE(env.install_dlc(name, {{"mods/x.jar", "dlc x"}}));
    const std::string layers = read_file(dir / kLayers);

    env.cdn.route("/files/2/mods/x.jar", FakeResponse(200, c.download_fails ? "damaged" : "x 2"));
    auto updated = env.run(PackRoute::Modrinth, v2, c.core, name, c.strategy);
    ASSERT_EQ(updated.has_value(), !c.refused) << (updated ? "updated" : updated.error());
    EXPECT_EQ(read_file(dir / kLayers), layers) << "the layer record is unchanged";

    write_file(dir / "mods/x.jar", "player's edit");
    ASSERT_TRUE(packs::remove_dlc(env.instance_of(name), "d"));
    EXPECT_EQ(content_of(dir / "mods/x.jar"), "player's edit");
    EXPECT_EQ(content_of(dir / "mods/x.jar.before-dlc-d"), "player's x");
  }
}

}  // namespace
}  // namespace quenvar::modpacks
