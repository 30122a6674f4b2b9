/*
 * Exercises run_modpack_install end to end against the fake server, services and event recorder
 * that ModpackEnv supplies. Each test builds zip or mrpack archives on disk with zip_bytes, serves
 * them at fake addresses, fills DownloadModpackArgs through args_for, and runs one or more fresh
 * installs or updates into an instance folder. Afterwards it inspects the instance tree, the
 * install manifest, the failure record, the server's request log and the recorded progress events.
 * Together the tests cover argument checks and route choice, progress bands, update strategies
 * that keep player files, loader version replacement, refusals and rollback, core archives, digest
 * checks and two concurrent installs into one folder.
 */
#include "src/modpacks/modpack_install.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <fmt/format.h>

#include "modpack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/instance_folder.h"
#include "vornic-loaders/loader_outputs.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;


// Writes the entries as a zip under env.tmp named "built-" plus the given name, then reads the
// file straight back as the bytes to serve. Because the bytes are captured at once, reusing a name
// within one env only replaces an archive that has already been read.
std::string zip_bytes(ModpackEnv& env, const std::string& name, const std::vector<ZipEntry>& entries) {
  fs::path p = env.tmp / ("built-" + name);
  vornic::fakes::write_zip(p, entries);
  return vornic::fakes::read_file(p);
}

// Every test targets modpack "pack" and instance "Inst" by default, so env.instance("pack",
// "Inst") is the folder each unmodified call installs into. The update flag alone chooses between
// a fresh install and an update of that folder. Later tests look for archives named v.zip and
// v.mrpack in the instance folder, matching version id "v".
DownloadModpackArgs args_for(const std::string& url, const std::string& kind, bool update) {
  DownloadModpackArgs a;
  a.modpack_id = "pack";
  a.version_id = "v";
  a.version_label = "label";
  a.instance_name = "Inst";
  a.download_url = url;
  a.archive_type = kind;
  a.update_existing = update;
  return a;
}

// Each case gives the args, the error check_install_args should return, and, when accepted, which
// route applies. The kind is trimmed, compared without case and may carry a leading dot. An
// address path ending in .mrpack selects Modrinth even when the kind says zip, while the same text
// only in the query does not. A blank address is accepted only with a CurseForge file id. The core
// kind is rejected only once a core address is given.
TEST(ModpackRoute, ChecksAndRouteChoice) {
  struct Case {
    const char* name;
    std::string url;
    std::string kind;
    std::optional<std::uint32_t> file_id;
    std::optional<std::string> core_url, core_kind;
    std::string error;  // empty: accepted
    bool curseforge = false, modrinth = false;
  } cases[] = {
      {"plain zip", "http://h.invalid/p.zip", "zip", {}, {}, {}, "", false, false},
      {"kind in capitals", "http://h.invalid/p.zip", "ZIP", {}, {}, {}, "", false, false},
      {"blank kind", "http://h.invalid/p.zip", "  ", {}, {}, {}, "", false, false},
      {"dotted mrpack kind", "http://h.invalid/p", " .MRPACK ", {}, {}, {}, "", false, true},
      {"mrpack by address", "http://h.invalid/a/P.MRPACK?x=1", "zip", {}, {}, {}, "", false, true},
      {"mrpack only in the query", "http://h.invalid/a?f=p.mrpack", "zip", {}, {}, {}, "", false, false},
      {"curseforge site", "https://www.CurseForge.com/minecraft/modpacks/x", "zip", {}, {}, {}, "", true, false},
      {"blank address with a file id", " ", "zip", 123u, {}, {}, "", true, false},
      {"blank address, no id", " ", "zip", {}, {}, {}, "该版本尚未配置下载地址"},
      {"7z", "http://h.invalid/p.7z", "7z", {}, {}, {}, "当前仅支持 zip、mrpack 或 CurseForge 整合包下载，暂不支持 7z"},
      {"rar core without address", "http://h.invalid/p.zip", "zip", {}, std::string(" "), std::string("rar"), ""},
      {"rar core", "http://h.invalid/p.zip", "zip", {}, std::string("http://h.invalid/c"), std::string("rar"),
       "当前仅支持 zip 核心包下载，暂不支持 rar"},
  };
  // SCOPED_TRACE tags any failure with the case name, so a table row that breaks can be found in
  // the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadModpackArgs a = args_for(c.url, c.kind, false);
    a.curseforge_file_id = c.file_id;
    a.core_download_url = c.core_url;
    a.core_archive_type = c.core_kind;
    auto error = check_install_args(a);
    EXPECT_EQ(error.value_or(""), c.error);
    // Rejected cases stop here: their route flags are left at false and are never compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(takes_curseforge_route(a), c.curseforge);
    // takes_modrinth_route is given only the kind and the address, so the file id and core fields
    // cannot sway it.
    EXPECT_EQ(takes_modrinth_route(a.archive_type, a.download_url), c.modrinth);
  }
}

// Builds a modrinth.index.json whose files each carry the body's sha512 and sha1, its size and a
// download address under /files/<path> on the fake server. Callers must route that address to the
// same body, or the download will not match the hashes. Dependencies pin minecraft 1.20.1 and
// fabric-loader at the given version.
std::string mrpack_index(ModpackEnv& env, const std::string& version, const std::vector<std::pair<std::string, std::string>>& mods,
                         const std::string& loader) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& [path, body] : mods) {
    files.push_back({{"path", path},
                     {"hashes", {{"sha512", sha512_hex(body)}, {"sha1", sha1_hex(body)}}},
                     {"downloads", {env.server.url("/files/" + path)}},
                     {"fileSize", body.size()}});
  }
  // versionId surfaces as the result's version, as the Modrinth update test checks with "1.0".
  return nlohmann::json{{"formatVersion", 1},
                        {"game", "minecraft"},
                        {"versionId", version},
                        {"name", "Pack"},
                        {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", loader}}},
                        {"files", files}}
      .dump();
}

// The progress a real install sends: each part of the work (the core archive, its extraction,
// the pack, the route's installation) within its own band, from the band's first edge to its
// last, never going back, and 100 only at the end. The edges are the fixed ones of each route.
TEST(ModpackInstall, ProgressStaysInItsBandAndRises) {
  // A closed progress range. Its low and high must both be reached by the events of one part of
  // the install.
  struct Band {
    int low, high;
  };
  enum class Route { PlainZip, Modrinth, CurseForgeManifest };
  struct Case {
    const char* name;
    Route route;
    bool with_core;
    // With a core archive, the bands are core download 0–15, core extraction exactly 15, pack
    // 20–45 and install 45–98. Without one, the pack takes 0–40 and the install 40–98. Empty bands
    // stand for parts that must not appear.
    Band core, core_extraction, pack, install;
  } cases[] = {
      {"pack alone", Route::PlainZip, false, {}, {}, {0, 40}, {40, 98}},
      {"core archive first", Route::PlainZip, true, {0, 15}, {15, 15}, {20, 45}, {45, 98}},
      {"Modrinth pack alone", Route::Modrinth, false, {}, {}, {0, 40}, {40, 98}},
      {"Modrinth pack after a core archive", Route::Modrinth, true, {0, 15}, {15, 15}, {20, 45}, {45, 98}},
      {"pack holding a CurseForge manifest", Route::CurseForgeManifest, false, {}, {}, {0, 40}, {40, 98}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModpackEnv env;
    // Large enough for the download to report on its way, not only at its ends.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919u) >> 5);
    // The core archive is always served, but it is fetched only in the cases whose args name it.
    env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", {{"libraries/core.jar", big}})));
    std::vector<ZipEntry> pack = {{"mods/a.jar", big}, {"options.txt", "o"}};
    std::string kind = "zip";
    // On the Modrinth route, b.jar comes through the index download and a.jar through the
    // overrides folder, so both ways of placing a file produce progress.
    if (c.route == Route::Modrinth) {
      env.server.route("/files/mods/b.jar", FakeResponse(200, big));
      pack = {{"modrinth.index.json", mrpack_index(env, "1.0", {{"mods/b.jar", big}}, "0.15.0")},
              {"overrides/mods/a.jar", big}};
      kind = "mrpack";
    } else if (c.route == Route::CurseForgeManifest) {
      // Listing no files, it asks the API nothing; the key is looked up all the same.
      pack.push_back({"manifest.json", R"({"minecraft":{"version":"1.20.1"},"files":[]})"});
      pack.push_back({"overrides/config/a.cfg", "a"});
      env.services.curseforge_key = []() -> packs::Result<std::string> { return std::string("key"); };
    }
    // The pack's contents depend on the case, but it is always served at /pack.zip, and the kind
    // decides which route reads it.
    env.server.route("/pack.zip", FakeResponse(200, zip_bytes(env, "pack", pack)));
    DownloadModpackArgs a = args_for(env.server.url("/pack.zip"), kind, false);
    if (c.with_core) {
      a.core_download_url = env.server.url("/core.zip");
      a.core_archive_type = "zip";
    }
    auto result = run_modpack_install(a, env.services, env.events);
    ASSERT_TRUE(result) << result.error();

    const auto events = env.events.events();
    // The final event must be the completed stage at exactly 100. It is then left out of the band
    // checks, since 100 lies outside every band.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().stage, "completed");
    EXPECT_EQ(events.back().progress, 100);
    struct Seen {
      const char* part;
      Band band;
      // Starting low at 101 and high at -1 means a part that receives no event keeps high below
      // zero, which tells the loop at 179 that the part never reported.
      int low = 101, high = -1;
    };
    Seen core{"core download", c.core}, core_extraction{"core extraction", c.core_extraction},
        pack_download{"pack download", c.pack}, install{"install", c.install};
    int last = 0;
    // Stopping one short of the end skips the completed event checked above.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      const auto& e = events[i];
      SCOPED_TRACE(e.message);
      // Any event not matched as core or pack download is counted as part of the install band.
      Seen* part = &install;
      // The exact extraction message is tested first because it also contains the text that the
      // next branch searches for, and would otherwise be counted as core download.
      if (e.message == "核心文件下载完成，正在解压") {
        part = &core_extraction;
      } else if (e.message.find("核心文件") != std::string::npos) {
        part = &core;
      } else if (e.message.find("版本文件") != std::string::npos) {
        part = &pack_download;
      }
      EXPECT_GE(e.progress, part->band.low);
      EXPECT_LE(e.progress, part->band.high);
      // The check against last spans part boundaries too, so progress must not drop when one part
      // hands over to the next.
      EXPECT_GE(e.progress, last) << "progress never goes back";
      last = e.progress;
      part->low = std::min(part->low, static_cast<int>(e.progress));
      part->high = std::max(part->high, static_cast<int>(e.progress));
    }
    for (const Seen* part : {&core, &core_extraction, &pack_download, &install}) {
      SCOPED_TRACE(part->part);
      // The core download and extraction parts must report only when a core archive was given. The
      // other two parts must always report.
      const bool expected = c.with_core || (part != &core && part != &core_extraction);
      ASSERT_EQ(part->high >= 0, expected);
      if (!expected) continue;
      // Staying inside the band is not enough: its first and last edges must each be shown by some
      // event.
      EXPECT_EQ(part->low, part->band.low) << "the band's first edge is shown";
      EXPECT_EQ(part->high, part->band.high) << "the band's last edge is shown";
    }
  }
}

// A fresh install records the files it left: the core archive it downloaded is gone before the
// instance is recorded, whichever route took the pack.
TEST(ModpackInstall, AFreshInstallWithACoreArchiveListsOnlyFilesThatAreThere) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<ZipEntry> pack;
  };
  // One env serves all three cases. A distinct served path and instance name per case keep the
  // archives and folders apart.
  ModpackEnv env;
  env.server.route("/files/mods/b.jar", FakeResponse(200, "b"));
  // The manifest-bearing case lists no files, yet the key is still looked up, so a supplier is
  // set.
  env.services.curseforge_key = []() -> packs::Result<std::string> { return std::string("key"); };
  const Case cases[] = {
      {"a plain archive", "zip", {{"mods/a.jar", "a"}}},
      {"a Modrinth pack", "mrpack",
       {{"modrinth.index.json", mrpack_index(env, "1.0", {{"mods/b.jar", "b"}}, "0.15.0")}, {"overrides/mods/a.jar", "a"}}},
      {"a pack holding a CurseForge manifest", "zip",
       {{"manifest.json", R"({"minecraft":{"version":"1.20.1"},"files":[]})"}, {"overrides/config/a.cfg", "a"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string served = fmt::format("/pack-{}", ++n);
    // The core route is re-registered each pass. Its archive bytes are rebuilt from the same
    // entries, so every case downloads an identical core.
    env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", {{"libraries/core.jar", "core"}})));
    env.server.route(served, FakeResponse(200, zip_bytes(env, served.substr(1), c.pack)));
    DownloadModpackArgs a = args_for(env.server.url(served), c.kind, false);
    a.instance_name = fmt::format("Inst{}", n);
    a.core_download_url = env.server.url("/core.zip");
    a.core_archive_type = "zip";
    auto installed = run_modpack_install(a, env.services, env.events);
    ASSERT_TRUE(installed) << installed.error();
    const fs::path dir = env.instance("pack", a.instance_name);
    auto manifest = packs::read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    // The file extracted from the core archive is recorded in the instance manifest like the
    // pack's own files.
    EXPECT_TRUE(manifest->contains("libraries/core.jar"));
    // symlink_status makes a link at a listed path fail the check, so every manifest entry must be
    // a real file. The downloaded core archive is therefore not listed.
    for (const auto& [path, digest] : *manifest) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / path))) << path << " is listed and not there";
    }
  }
}

// A plain ZIP pack installed, then updated twice: the pack's changes arrive, dropped files go,
// and what the player made survives.
TEST(ModpackInstall, PlainZipUpdatesKeepThePlayersFiles) {
  // Version 2 renames the mod and changes every file; version 3 also drops options.txt. Between
  // the installs the player edits some of these files and adds others.
  ModpackEnv env;
  env.server.route("/v1.zip", FakeResponse(200, zip_bytes(env, "v1", {{"mods/a-1.jar", "a1"},
                                                                       {"config/c.cfg", "c1"},
                                                                       {"config/keep.cfg", "k1"},
                                                                       {"options.txt", "pack-opts"}})));
  env.server.route("/v2.zip", FakeResponse(200, zip_bytes(env, "v2", {{"mods/a-2.jar", "a2"},
                                                                       {"config/c.cfg", "c2"},
                                                                       {"config/keep.cfg", "k2"},
                                                                       {"options.txt", "pack-opts-2"}})));
  env.server.route("/v3.zip", FakeResponse(200, zip_bytes(env, "v3", {{"mods/a-2.jar", "a2"},
                                                                       {"config/c.cfg", "c3"},
                                                                       {"config/keep.cfg", "k3"}})));
  fs::path dir = env.instance("pack", "Inst");

  auto v1 = run_modpack_install(args_for(env.server.url("/v1.zip"), "zip", false), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  EXPECT_TRUE(v1->success);
  EXPECT_EQ(v1->install_path, dir.string());
  // Four entries in the archive give four extracted files.
  EXPECT_EQ(v1->extracted_files, 4u);
  // The downloaded pack archive is removed from the instance once it has been extracted.
  EXPECT_FALSE(fs::exists(dir / "v.zip"));
  EXPECT_TRUE(fs::exists(env.tmp / ".modpacks/pack/.quenvar-modpack.json"));
  auto events = env.events.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().stage, "completed");
  EXPECT_EQ(events.back().message, "安装完成");
  for (const auto& e : events) {
    // With no core archive, every download event must stay within the 0–40 pack band.
    if (e.stage == "downloading") { EXPECT_LE(e.progress, 40); }
  }

  // The player plays: settings, a world, an own mod, an edited config.
  vornic::fakes::write_file(dir / "options.txt", "player-opts");
  fs::create_directories(dir / "saves/w");
  vornic::fakes::write_file(dir / "saves/w/level.dat", "world");
  vornic::fakes::write_file(dir / "mods/mine.jar", "mine");
  vornic::fakes::write_file(dir / "config/keep.cfg", "player-edit");

  // No strategy is set, so the default applies. The default keeps the player's edits to keep.cfg
  // and options.txt, takes the pack's new c.cfg, removes a-1.jar which the pack dropped, and
  // leaves the player's own mod and world alone.
  auto update = args_for(env.server.url("/v2.zip"), "zip", true);
  auto v2 = run_modpack_install(update, env.services, env.events);
  ASSERT_TRUE(v2) << v2.error();
  EXPECT_EQ(content_of(dir / "mods/a-1.jar"), std::nullopt);
  EXPECT_EQ(content_of(dir / "mods/a-2.jar"), "a2");
  EXPECT_EQ(content_of(dir / "config/c.cfg"), "c2");
  EXPECT_EQ(content_of(dir / "config/keep.cfg"), "player-edit");
  EXPECT_EQ(content_of(dir / "options.txt"), "player-opts");
  EXPECT_EQ(content_of(dir / "saves/w/level.dat"), "world");
  EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
  EXPECT_EQ(env.events.events().back().message, "更新完成");

  update.download_url = env.server.url("/v3.zip");
  // Under overwrite, the pack's keep.cfg replaces the player's edit. options.txt, which v3 no
  // longer ships, still stays as the player left it.
  update.update_strategy = "overwrite";
  auto v3 = run_modpack_install(update, env.services, env.events);
  ASSERT_TRUE(v3) << v3.error();
  EXPECT_EQ(content_of(dir / "config/c.cfg"), "c3");
  EXPECT_EQ(content_of(dir / "config/keep.cfg"), "k3");
  EXPECT_EQ(content_of(dir / "options.txt"), "player-opts");
  EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
  EXPECT_EQ(content_of(dir / "saves/w/level.dat"), "world");
  auto manifest = packs::read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  // Only v3's three files are listed, with the pack's mod, c.cfg and keep.cfg. Each path maps to
  // the sha256 of its content, as the c.cfg entry shows.
  EXPECT_EQ(manifest->size(), 3u);
  EXPECT_EQ(manifest->at("config/c.cfg"), sha256_hex("c3"));
}

// The same for a Modrinth pack: its downloads are part of the pack, so a dropped mod goes away
// and the strategy steers the overrides.
TEST(ModpackInstall, ModrinthUpdatesRemoveDroppedModsAndKeepEdits) {
  // The index moves mod a from a-1 to a-2, keeps b unchanged and raises the Fabric loader from
  // 0.15.0 to 0.16.0.
  ModpackEnv env;
  env.server.route("/files/mods/a-1.jar", FakeResponse(200, "a1"));
  env.server.route("/files/mods/a-2.jar", FakeResponse(200, "a2"));
  env.server.route("/files/mods/b.jar", FakeResponse(200, "b"));
  env.server.route("/v1.mrpack",
                   FakeResponse(200, zip_bytes(env, "m1", {{"modrinth.index.json",
                                                            mrpack_index(env, "1.0", {{"mods/a-1.jar", "a1"}, {"mods/b.jar", "b"}}, "0.15.0")},
                                                           {"overrides/config/c.cfg", "c1"},
                                                           {"overrides/config/keep.cfg", "k1"}})));
  env.server.route("/v2.mrpack",
                   FakeResponse(200, zip_bytes(env, "m2", {{"modrinth.index.json",
                                                            mrpack_index(env, "2.0", {{"mods/a-2.jar", "a2"}, {"mods/b.jar", "b"}}, "0.16.0")},
                                                           {"overrides/config/c.cfg", "c2"},
                                                           {"overrides/config/keep.cfg", "k2"},
                                                           {"overrides/options.txt", "pack-opts"}})));
  fs::path dir = env.instance("pack", "Inst");
  auto v1 = run_modpack_install(args_for(env.server.url("/v1.mrpack"), "mrpack", false), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  EXPECT_EQ(v1->version, "1.0");
  EXPECT_EQ(v1->game_version, std::optional<std::string>("1.20.1"));
  EXPECT_EQ(content_of(dir / "mods/a-1.jar"), "a1");
  // The Fabric route writes a launch document in the instance root, named after the loader, the
  // game version and the loader version.
  ASSERT_TRUE(fs::exists(dir / "fabric-1.20.1-0.15.0.json")) << "launch document";
  // This plants the folder an installed 0.15.0 loader would leave under versions, so the update
  // can be shown to remove it.
  fs::create_directories(dir / "versions/fabric-loader-0.15.0-1.20.1");
  vornic::fakes::write_file(dir / "versions/fabric-loader-0.15.0-1.20.1/fabric-loader-0.15.0-1.20.1.json", "{}");

  vornic::fakes::write_file(dir / "options.txt", "player-opts");
  vornic::fakes::write_file(dir / "mods/mine.jar", "mine");
  vornic::fakes::write_file(dir / "config/keep.cfg", "player-edit");
  vornic::fakes::write_file(dir / "mods/b.jar", "b-edit");  // a mod the player patched

  auto v2 = run_modpack_install(args_for(env.server.url("/v2.mrpack"), "mrpack", true), env.services, env.events);
  ASSERT_TRUE(v2) << v2.error();
  EXPECT_EQ(content_of(dir / "mods/a-1.jar"), std::nullopt);
  EXPECT_EQ(content_of(dir / "mods/a-2.jar"), "a2");
  // Balanced keeps the patched mod and does not even fetch it again.
  EXPECT_EQ(content_of(dir / "mods/b.jar"), "b-edit");
  // A count of one means only v1's install fetched b.jar, because the update kept the player's
  // patched copy instead of downloading it again.
  EXPECT_EQ(env.server.request_count("/files/mods/b.jar"), 1u);
  EXPECT_EQ(content_of(dir / "config/c.cfg"), "c2");
  EXPECT_EQ(content_of(dir / "config/keep.cfg"), "player-edit");
  EXPECT_EQ(content_of(dir / "options.txt"), "player-opts");
  EXPECT_EQ(content_of(dir / "mods/mine.jar"), "mine");
  // The old loader's installed version folder is gone with its document.
  EXPECT_FALSE(fs::exists(dir / "fabric-1.20.1-0.15.0.json"));
  EXPECT_TRUE(fs::exists(dir / "fabric-1.20.1-0.16.0.json"));
  // The loader moved to 0.16.0, so the old loader's version folder is removed along with its
  // launch document.
  EXPECT_FALSE(fs::exists(dir / "versions/fabric-loader-0.15.0-1.20.1"));
  auto manifest = packs::read_install_manifest(dir);
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->contains("mods/a-2.jar"));
  EXPECT_FALSE(manifest->contains("mods/a-1.jar"));
  // A file the player added is never recorded in the pack's manifest.
  EXPECT_FALSE(manifest->contains("mods/mine.jar"));
}

// The launch's loader step copies the loader's own document over the pack's launch document and
// marks the copy as the launcher's; an update to a new loader version then replaces that copy and
// the loader's folder under "versions", as it replaces the launch document itself.
TEST(ModpackInstall, ALoaderUpdateReplacesTheLoaderStepsCopy) {
  namespace loaders = vornic::loaders;
  // Each loader is run under both strategies. Whichever is chosen, the copy made by the loader
  // step must be replaced on update.
  struct Case {
    const char* name;
    std::string dependency;  // the loader's key in the pack's index
    std::string minecraft, old_version, new_version;
    loaders::Loader loader;
    std::string old_document, new_document;  // the instance's launch documents
    std::string folder;                      // the old version's folder under "versions"
    std::function<loaders::Result<void>(const loaders::LocalLaunchConfig&)> step;
  } cases[] = {
      {"NeoForge", "neoforge", "1.21.1", "21.1.1", "21.1.2", loaders::Loader::NeoForge, "neoforge-21.1.1.json",
       "neoforge-21.1.2.json", "neoforge-21.1.1", loaders::build_neoforge_main_jar},
      {"Forge", "forge", "1.20.1", "47.2.0", "47.2.1", loaders::Loader::Forge, "forge-1.20.1-47.2.0.json",
       "forge-1.20.1-47.2.1.json", "1.20.1-forge-47.2.0", loaders::sync_forge_version},
  };
  // The index lists no files, only the game version and the loader dependency set to the given
  // version.
  const auto index = [](const Case& c, const std::string& version) {
    return nlohmann::json{{"formatVersion", 1},
                          {"game", "minecraft"},
                          {"versionId", version},
                          {"name", "Pack"},
                          {"dependencies", {{"minecraft", c.minecraft}, {c.dependency, version}}},
                          {"files", nlohmann::json::array()}}
        .dump();
  };
  for (const auto& c : cases) {
    for (const char* strategy : {"balanced", "overwrite"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + strategy);
      ModpackEnv env;
      env.server.route("/v1.mrpack", FakeResponse(200, zip_bytes(env, "m1", {{"modrinth.index.json", index(c, c.old_version)}})));
      env.server.route("/v2.mrpack", FakeResponse(200, zip_bytes(env, "m2", {{"modrinth.index.json", index(c, c.new_version)}})));
      const fs::path dir = env.instance("pack", "Inst");
      auto v1 = run_modpack_install(args_for(env.server.url("/v1.mrpack"), "mrpack", false), env.services, env.events);
      ASSERT_TRUE(v1) << v1.error();

      // What the loader's installer leaves for the launch, then the launch's loader step.
      loaders::LocalLaunchConfig ctx{c.old_document.substr(0, c.old_document.size() - 5), dir / c.old_document, dir,
                                     c.old_version, c.minecraft, c.loader};
      // This is the version document the loader's installer would leave, with its id set to the
      // folder named in the case.
      const std::string installers = R"({"id": ")" + c.folder + R"(", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
          "arguments": {"game": [], "jvm": []}, "libraries": []})";
      // The NeoForge step also needs the version's main jar on disk; the Forge step works from the
      // version document alone.
      if (c.loader == loaders::Loader::NeoForge) {
        vornic::fakes::write_file(loaders::loader_paths::neoforge_version_json_path(dir, c.old_version), installers);
        vornic::fakes::write_file(loaders::loader_paths::neoforge_version_jar_path(dir, c.old_version), "main jar");
      } else {
        vornic::fakes::write_file(loaders::loader_paths::forge_version_json_path(dir, c.minecraft, c.old_version), installers);
      }
      auto stepped = c.step(ctx);
      ASSERT_TRUE(stepped) << stepped.error().message;
      // After the step, the instance's launch document holds the installer's content, so the
      // update below must replace a file the launcher itself wrote.
      ASSERT_NE(content_of(dir / c.old_document)->find("BootstrapLauncher"), std::string::npos) << "the step's copy";

      DownloadModpackArgs update = args_for(env.server.url("/v2.mrpack"), "mrpack", true);
      update.update_strategy = strategy;
      auto v2 = run_modpack_install(update, env.services, env.events);
      ASSERT_TRUE(v2) << v2.error();
      EXPECT_TRUE(fs::exists(dir / c.new_document));
      EXPECT_FALSE(fs::exists(dir / c.old_document));
      EXPECT_FALSE(fs::exists(dir / "versions" / c.folder));
    }
  }
}

// A fresh install extracts the pack whole, but never into the launcher's own state: a planted DLC
// state could otherwise name any file on the machine as its package.
TEST(ModpackInstall, AFreshInstallWritesNoLauncherState) {
  ModpackEnv env;
  // Besides one ordinary mod, the archive plants entries under the launcher's own state folder and
  // under its update staging folder.
  env.server.route("/v1.zip", FakeResponse(200, zip_bytes(env, "v1", {{"mods/a.jar", "a"},
                                                                       {".quenvar/dlc/evil/state.json",
                                                                        R"({"archive_path":"/etc/passwd"})"},
                                                                       {".update-staging/mods/b.jar", "b"}})));
  fs::path dir = env.instance("pack", "Inst");
  auto v1 = run_modpack_install(args_for(env.server.url("/v1.zip"), "zip", false), env.services, env.events);
  ASSERT_TRUE(v1) << v1.error();
  // Only mods/a.jar counts as extracted. The two entries under launcher-owned folders are skipped
  // and never written.
  EXPECT_EQ(v1->extracted_files, 1u);
  EXPECT_EQ(content_of(dir / "mods/a.jar"), "a");
  EXPECT_FALSE(fs::exists(dir / ".quenvar"));
  EXPECT_FALSE(fs::exists(dir / ".update-staging"));
}

// A listed download that fails does not make the call fail. The result reports success false, the
// failing path appears under partial_failures, and a failure record is written in the instance.
TEST(ModpackInstall, FailedDownloadsBecomeARecordAndAFullInstallRemovesIt) {
  ModpackEnv env;
  env.server.route("/files/mods/a-1.jar", vornic::fakes::status_only(404));
  env.server.route("/v1.mrpack",
                   FakeResponse(200, zip_bytes(env, "m1", {{"modrinth.index.json",
                                                            mrpack_index(env, "1.0", {{"mods/a-1.jar", "a1"}}, "0.15.0")}})));
  auto result = run_modpack_install(args_for(env.server.url("/v1.mrpack"), "mrpack", false), env.services, env.events);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->success);
  auto json = packs::to_json(*result);
  ASSERT_TRUE(json.contains("partial_failures"));
  EXPECT_EQ(json["partial_failures"][0]["path"], "mods/a-1.jar");
  fs::path dir = env.instance("pack", "Inst");
  EXPECT_EQ(json["failure_record_path"], packs::failure_record_path(dir).string());
  auto record = packs::read_failure_record(dir);
  // The outer check is the read's result and the inner one whether a record exists at all.
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->failures.size(), 1u);

  // Once the file can be fetched, a full update succeeds, drops both failure fields from the JSON
  // and deletes the record file.
  env.server.route("/files/mods/a-1.jar", FakeResponse(200, "a1"));
  auto again = run_modpack_install(args_for(env.server.url("/v1.mrpack"), "mrpack", true), env.services, env.events);
  ASSERT_TRUE(again) << again.error();
  auto clean = packs::to_json(*again);
  EXPECT_TRUE(clean["success"]);
  EXPECT_FALSE(clean.contains("partial_failures"));
  EXPECT_FALSE(clean.contains("failure_record_path"));
  EXPECT_FALSE(fs::exists(packs::failure_record_path(dir)));
}

TEST(ModpackInstall, RefusalsAndTheFailurePath) {
  // The env is fresh, so none of the calls below may leave a trace beyond what they assert.
  ModpackEnv env;
  fs::path dir = env.instance("pack", "Inst");
  fs::create_directories(dir);
  vornic::fakes::write_file(dir / "mine.txt", "x");
  // /v1.zip is never routed: the non-empty folder is refused before any download, and before any
  // event is sent.
  auto refused = run_modpack_install(args_for(env.server.url("/v1.zip"), "zip", false), env.services, env.events);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Instance directory already exists and is not empty; choose another instance name");
  EXPECT_EQ(content_of(dir / "mine.txt"), "x");
  EXPECT_TRUE(env.events.events().empty());

  // A fresh install whose download fails removes the instance folder it had started. The pack's
  // metadata file under .modpacks is still expected, and the last event is the failed stage
  // carrying the same text as the returned error.
  env.server.route("/missing.zip", vornic::fakes::status_only(404));
  auto fresh = args_for(env.server.url("/missing.zip"), "zip", false);
  fresh.instance_name = "Other";
  auto failed = run_modpack_install(fresh, env.services, env.events);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(fs::exists(env.instance("pack", "Other")));
  EXPECT_TRUE(fs::exists(env.tmp / ".modpacks/pack/.quenvar-modpack.json"));
  EXPECT_EQ(env.events.events().back().stage, "failed");
  EXPECT_EQ(env.events.events().back().message, failed.error());

  // An update that fails keeps the instance as it was.
  auto update = args_for(env.server.url("/missing.zip"), "zip", true);
  // The update fails on the same missing archive, and the player's file in the existing instance
  // is left untouched.
  ASSERT_FALSE(run_modpack_install(update, env.services, env.events));
  EXPECT_EQ(content_of(dir / "mine.txt"), "x");
}

// An update that fails once its archives are in the instance folder leaves none of them there,
// and never touches the player's own archives, even one of the name the pack's would have.
TEST(ModpackInstall, AFailedUpdateLeavesNoArchiveAndThePlayersStay) {
  // Both failures arise after the archives reach the instance folder. A body that is not a zip
  // fails on the plain route, and a zip with no index fails on the Modrinth route.
  struct Case {
    const char* name;
    const char* kind;
    std::string body;  // the pack archive as served
  } cases[] = {
      {"plain ZIP that is no ZIP", "zip", "not a zip"},
      {".mrpack without its index", "mrpack", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModpackEnv env;
    const fs::path dir = env.instance("pack", "Inst");
    fs::create_directories(dir);
    // These are player files carrying the very names the pack archive and the core archive would
    // use in the instance folder.
    for (const char* mine : {"v.zip", "v.mrpack", "__core__.zip"}) vornic::fakes::write_file(dir / mine, "the player's");
    env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", {{"libraries/core.txt", "core"}})));
    // An empty body stands for a zip holding only a.txt, which has no modrinth.index.json.
    env.server.route("/pack", FakeResponse(200, c.body.empty() ? zip_bytes(env, "bare", {{"a.txt", "a"}}) : c.body));
    auto update = args_for(env.server.url("/pack"), c.kind, true);
    update.core_download_url = env.server.url("/core.zip");
    ASSERT_FALSE(run_modpack_install(update, env.services, env.events));
    std::vector<std::string> names;
    // The launcher's own ".quenvar-" files are ignored, so only the player's three files should
    // remain.
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (e.is_regular_file() && !name.starts_with(".quenvar-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"__core__.zip", "v.mrpack", "v.zip"}));
    for (const char* mine : {"v.zip", "v.mrpack", "__core__.zip"}) EXPECT_EQ(content_of(dir / mine), "the player's");
  }
}

// A core archive is merged whole before the pack's, as a fresh install extracts it before the
// pack's over it: whatever "manifest.json" it holds, its files are placed, and its manifest counts
// only where the pack's archive holds none. An update ends as the fresh install does, with its
// text where that fails.
TEST(ModpackInstall, AnUpdateTakesTheCoreArchiveAsAFreshInstallDoes) {
  // Each case varies which archive carries a manifest.json. When the core's manifest does not
  // decode but the pack has its own, the pack's wins. When the pack has none, the core's broken
  // manifest is read and both installs fail.
  const std::string curseforge_manifest =
      R"({"manifestType":"minecraftModpack","minecraft":{"version":"1.20.1"},"files":[],"overrides":"overrides"})";
  struct Case {
    const char* name;
    std::optional<std::string> core_manifest, pack_manifest;
  } cases[] = {
      {"the core's manifest does not decode, the pack brings its own", "{\"cut", R"({"name":"pack"})"},
      {"the core's manifest does not decode, the pack brings none", "{\"cut", std::nullopt},
      {"the core carries a CurseForge manifest, the pack its own plain one", curseforge_manifest, R"({"name":"pack"})"},
      {"neither carries one", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModpackEnv env;
    std::vector<ZipEntry> core{{"libraries/core.txt", "core"}, {"overrides/config/core.cfg", "core's override"}};
    if (c.core_manifest) core.push_back({"manifest.json", *c.core_manifest});
    std::vector<ZipEntry> pack{{"mods/a.jar", "a2"}};
    if (c.pack_manifest) pack.push_back({"manifest.json", *c.pack_manifest});
    // v1 creates "Inst" so that the update below has an instance to work on.
    env.server.route("/v1.zip", FakeResponse(200, zip_bytes(env, "v1", {{"mods/a.jar", "a1"}})));
    env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", core)));
    env.server.route("/pack.zip", FakeResponse(200, zip_bytes(env, "pack", pack)));

    auto fresh_args = args_for(env.server.url("/pack.zip"), "zip", false);
    fresh_args.instance_name = fmt::format("Fresh{}", ++n);
    fresh_args.core_download_url = env.server.url("/core.zip");
    // The fresh install may fail in some cases, so its result is kept to compare rather than
    // asserted.
    auto fresh = run_modpack_install(fresh_args, env.services, env.events);

    auto v1 = run_modpack_install(args_for(env.server.url("/v1.zip"), "zip", false), env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    auto update_args = args_for(env.server.url("/pack.zip"), "zip", true);
    update_args.core_download_url = env.server.url("/core.zip");
    auto updated = run_modpack_install(update_args, env.services, env.events);

    // Fresh install and update must succeed or fail together; on mismatch, the message printed is
    // the error of whichever one failed.
    ASSERT_EQ(updated.has_value(), fresh.has_value()) << (fresh ? updated.error() : fresh.error());
    const fs::path dir = env.instance("pack", "Inst");
    if (!fresh) {
      EXPECT_EQ(updated.error(), fresh.error());
      // The manifest parse failure must give the same text from both paths.
      EXPECT_TRUE(fresh.error().starts_with("解析 manifest.json 失败: ")) << fresh.error();
      continue;
    }
    for (const fs::path& installed : {env.instance("pack", fresh_args.instance_name), dir}) {
      EXPECT_EQ(content_of(installed / "libraries/core.txt"), "core") << installed;
      // The core's overrides folder is placed as it stands, not unpacked as overrides, whatever
      // manifest either archive holds.
      EXPECT_EQ(content_of(installed / "overrides/config/core.cfg"), "core's override") << installed;
      EXPECT_EQ(content_of(installed / "mods/a.jar"), "a2") << installed;
    }
  }
}

// An update with a core archive changes nothing of the instance before both archives are
// downloaded and staged, the pack's manifest or index read and every file of both judged: where
// any of that fails, the core archive's files are not placed either, and the instance and its
// manifest stay as they were. Two files that cannot both be placed are named, their names read as
// the extraction reads them.
TEST(ModpackInstall, AnUpdateWithACoreArchiveChangesNothingUntilThePacksArchiveIsRead) {
  // The usual core carries its own mods/a.jar, which clashes with the pack's, so the core's files
  // must be judged together with the pack's before either is placed.
  const std::vector<ZipEntry> usual_core = {{"libraries/core.txt", "core"}, {"mods/a.jar", "core's a"}};
  ModpackEnv env;
  struct Case {
    const char* name;
    const char* kind;
    std::vector<ZipEntry> pack;  // the pack archive's entries; none: bytes that are no ZIP
    std::string error;           // the start of the update's error, when it is fixed
    std::vector<ZipEntry> core;  // the core archive's entries, when not the usual ones
  } cases[] = {
      {"a CurseForge manifest that does not decode", "zip",
       {{"manifest.json", R"({"manifestType":"minecraftModpack","minecraft":{"version":"1.20.1"},"files":"none"})"},
        {"mods/a.jar", "a2"}},
       "解析 CurseForge manifest.json 失败: ", {}},
      {"a pack archive that is no ZIP", "zip", {}, "", {}},
      {"a Modrinth index that does not decode", "mrpack", {{"modrinth.index.json", R"({"formatVersion": 1, "game")"}},
       "解析 modrinth.index.json 失败: ", {}},
      // The player's own file "config/x" stands where the pack needs a folder.
      {"a pack file the player's file is in the way of", "zip", {{"config/x/y.cfg", "y"}, {"mods/a.jar", "a2"}},
       "创建目录失败: \"config/x\" 挡在 \"config/x/y.cfg\" 的路径上: 它不是整合包列出的文件", {}},
      {"a download below a core file whose name climbs back", "mrpack",
       {{"modrinth.index.json", mrpack_index(env, "2", {{"mods/c/b.jar", "b"}}, "0.15.0")}},
       "创建目录失败: \"mods/c\" 挡在 \"mods/c/b.jar\" 的路径上: 它是新版本仍包含的文件",
       {{"x/../mods/c", "core's c"}}},
      {"a pack archive with a file below its own file", "zip", {{"mods/c", "c"}, {"mods/c/b.jar", "b"}},
       "创建目录失败: \"mods/c\" 挡在 \"mods/c/b.jar\" 的路径上: 它是新版本仍包含的文件", {}},
      {"a pack archive with a folder entry of its file's name", "zip", {{"mods/c/", ""}, {"mods/c", "c"}},
       "创建目录失败: \"mods/c\" 挡在 \"mods/c/\" 的路径上: 它是新版本仍包含的文件", {}},
  };
  // This route is never fetched. The request count at 633 shows that the update stops before any
  // listed download.
  env.server.route("/files/mods/c/b.jar", FakeResponse(200, "b"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance = fmt::format("Inst{}", ++n);
    // Routes are re-registered each pass so that every case serves its own pack and core.
    env.server.route("/v1.zip", FakeResponse(200, zip_bytes(env, "v1", {{"mods/a.jar", "a1"}})));
    env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", c.core.empty() ? usual_core : c.core)));
    env.server.route("/pack", FakeResponse(200, c.pack.empty() ? std::string("not a zip") : zip_bytes(env, "pack", c.pack)));
    auto fresh = args_for(env.server.url("/v1.zip"), "zip", false);
    fresh.instance_name = instance;
    auto v1 = run_modpack_install(fresh, env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    const fs::path dir = env.instance("pack", instance);
    // This player file, config/x, is the obstacle in the case where the pack needs config/x as a
    // folder.
    fs::create_directories(dir / "config");
    vornic::fakes::write_file(dir / "config/x", "player's own");
    // The tree is captured after the player's file exists, so any change the failed update makes
    // is caught.
    const auto before = tree_of(dir);

    auto update = args_for(env.server.url("/pack"), c.kind, true);
    update.instance_name = instance;
    update.core_download_url = env.server.url("/core.zip");
    const std::size_t asked_before = env.server.requests().size();
    auto updated = run_modpack_install(update, env.services, env.events);
    ASSERT_FALSE(updated);
    // The case with an empty error text passes starts_with for any message, so it checks only that
    // the update failed and that nothing changed.
    EXPECT_TRUE(updated.error().starts_with(c.error)) << updated.error();
    // The staging folder is left out of the comparison; every other file and folder must match the
    // snapshot.
    EXPECT_EQ(tree_of(dir, {std::string(vornic::core::kUpdateStagingName)}), before);
    // Exactly two new requests, the core and the pack archive, show that nothing listed in the
    // index was fetched.
    EXPECT_EQ(env.server.requests().size(), asked_before + 2) << "the two archives, no listed file";
  }
}

TEST(ModpackInstall, CoreArchiveBandsAndTheArchiveDigest) {
  ModpackEnv env;
  env.server.route("/core.zip", FakeResponse(200, zip_bytes(env, "core", {{"libraries/core.txt", "core"}})));
  std::string pack = zip_bytes(env, "pack", {{"mods/a.jar", "a"}});
  env.server.route("/pack.zip", FakeResponse(200, pack));
  // The expected digest is the pack's sha256 in upper case, so the check must ignore the case of
  // hex letters.
  std::string upper = sha256_hex(pack);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto args = args_for(env.server.url("/pack.zip"), "zip", false);
  // Spaces around the core address are trimmed, and the download still succeeds.
  args.core_download_url = " " + env.server.url("/core.zip") + " ";
  args.sha256 = upper;
  // An empty game version comes back as no game version at all, as checked at 655.
  args.game_version = "";
  auto ok = run_modpack_install(args, env.services, env.events);
  ASSERT_TRUE(ok) << ok.error();
  fs::path dir = env.instance("pack", "Inst");
  EXPECT_EQ(content_of(dir / "libraries/core.txt"), "core");
  EXPECT_FALSE(fs::exists(dir / "__core__.zip"));
  // Two files are counted: the core's library plus the pack's mod.
  EXPECT_EQ(ok->extracted_files, 2u);
  EXPECT_EQ(ok->game_version, std::nullopt);
  // Core download 0-15, its extraction at 15, the pack 20-45, the install from 45.
  bool core_extract = false;
  for (const auto& e : env.events.events()) {
    if (e.stage == "downloading" && e.message.find("核心文件") != std::string::npos) { EXPECT_LE(e.progress, 15); }
    if (e.stage == "downloading" && e.message.find("版本文件") != std::string::npos) {
      EXPECT_GE(e.progress, 20);
      EXPECT_LE(e.progress, 45);
    }
    // The flag reflects the last such event, which must sit exactly at 15, the end of the core
    // band.
    if (e.message == "核心文件下载完成，正在解压") core_extract = e.progress == 15;
    // This message is pinned at 45, the edge between the pack's band and the install's.
    if (e.message == "下载完成，正在解压压缩包") { EXPECT_EQ(e.progress, 45); }
  }
  EXPECT_TRUE(core_extract);

  args.instance_name = "Other";
  // A digest that does not match the pack fails the install with the SHA256 message, and no
  // "Other" folder is left behind.
  args.sha256 = std::string(64, '0');
  auto bad = run_modpack_install(args, env.services, env.events);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("SHA256 校验失败")) << bad.error();
  EXPECT_FALSE(fs::exists(env.instance("pack", "Other")));
}

// Two installs into one new folder at once: one installs, the other waits for it and then finds
// the folder taken.
TEST(ModpackInstall, ConcurrentInstallsIntoOneFolder) {
  ModpackEnv env;
  env.server.route("/p.zip", FakeResponse(200, zip_bytes(env, "p", {{"mods/a.jar", "a"}})));
  // Each slot stays empty until its thread assigns it, so the check at 687 confirms that both
  // calls returned.
  std::optional<tl::expected<packs::DownloadModpackResult, std::string>> first, second;
  // Both threads share the same services and event recorder and target the same "Inst" folder.
  std::thread a([&] { first = run_modpack_install(args_for(env.server.url("/p.zip"), "zip", false), env.services, env.events); });
  std::thread b([&] { second = run_modpack_install(args_for(env.server.url("/p.zip"), "zip", false), env.services, env.events); });
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  // Exactly one call succeeds. The other waits for it, then finds the folder non-empty and is
  // refused with the usual message.
  EXPECT_NE(first->has_value(), second->has_value());
  const auto& loser = first->has_value() ? *second : *first;
  EXPECT_EQ(loser.error(), "Instance directory already exists and is not empty; choose another instance name");
  // The folder holds the winner's file, so the refused call removed nothing.
  EXPECT_EQ(content_of(env.instance("pack", "Inst") / "mods/a.jar"), "a");
}

}  // namespace
}  // namespace quenvar::modpacks
