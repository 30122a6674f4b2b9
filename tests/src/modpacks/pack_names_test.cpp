#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_test_support.h"
#include "src/modpacks/modpack_install.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/failure_record.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

// Where a pack names a file: the entries of an archive (a plain ZIP, the core archive beside a
// ".mrpack", each format's override folders, a DLC package's ".minecraft"), a ".mrpack" index's
// download paths, a CurseForge file's name.
enum class Column {
  PlainZip,
  CoreArchive,
  MrpackOverrides,
  MrpackClientOverrides,
  MrpackDownloads,
  CurseForgeOverrides,
  CurseForgeTwoPartOverrides,
  CurseForgeDownloads,
  DlcPackage,
};

const char* name_of(Column column) {
  switch (column) {
    case Column::PlainZip: return "plain ZIP";
    case Column::CoreArchive: return ".mrpack core archive";
    case Column::MrpackOverrides: return ".mrpack overrides";
    case Column::MrpackClientOverrides: return ".mrpack client-overrides";
    case Column::MrpackDownloads: return ".mrpack downloads";
    case Column::CurseForgeOverrides: return "CurseForge overrides";
    case Column::CurseForgeTwoPartOverrides: return "CurseForge overrides in pack/overrides";
    case Column::CurseForgeDownloads: return "CurseForge downloads";
    case Column::DlcPackage: return "DLC package";
  }
  return "";
}

// The folder a column's archive names go below ("{p}" in a row's names).
std::string folder_of(Column column) {
  switch (column) {
    case Column::MrpackOverrides:
    case Column::CurseForgeOverrides: return "overrides/";
    case Column::CurseForgeTwoPartOverrides: return "pack/overrides/";
    case Column::MrpackClientOverrides: return "client-overrides/";
    case Column::DlcPackage: return ".minecraft/";
    default: return "";
  }
}

std::string with_folder(std::string text, const std::string& folder) {
  for (auto at = text.find("{p}"); at != std::string::npos; at = text.find("{p}", at + folder.size())) {
    text.replace(at, 3, folder);
  }
  return text;
}

// What one reading of the names does: places each file where it means (instance-relative) and
// lists it, or refuses the pack with a text holding every fragment, naming the path.
struct Outcome {
  std::vector<std::string> placed;
  std::vector<std::string> refusal;
  bool applies = true;        // false: the column cannot name such a path
  std::vector<int> holding;   // which name's bytes each placed file holds; empty: the i-th holds the i-th
};
Outcome placed(std::vector<std::string> paths, std::vector<int> holding = {}) {
  return {std::move(paths), {}, true, std::move(holding)};
}
Outcome refused(std::vector<std::string> fragments) { return {{}, std::move(fragments), true, {}}; }
const Outcome kNotNamed{{}, {}, false, {}};

// What a row's names do in one instance: as archive entries, as index paths, as CurseForge names.
struct Outcomes {
  Outcome in_archive;
  Outcome in_index;
  Outcome as_curseforge_names;
};

struct Row {
  const char* kind;
  std::vector<std::string> names;  // archive entries ("{p}": the column's folder), index paths ("{p}": "")
  Outcome in_archive;              // as an archive's entries
  Outcome in_index;                // as a ".mrpack" index's download paths
  std::vector<std::string> curseforge_names;
  Outcome as_curseforge_names;     // as CurseForge files' names (their folder is the file's class')
  // In an instance whose own folder is about 2,900 bytes deep, where the row is tried there too.
  std::optional<Outcomes> deep = {};
  // In the ".mrpack" overrides columns: a core archive beside the pack holding these files, and
  // what the install of both does (in either instance).
  std::vector<std::string> core_names = {};
  Outcome beside_core = kNotNamed;
  std::optional<Outcome> in_dlc_package = std::nullopt;  // as a DLC package's entries, where not as an archive's
};

struct PackNamesEnv : PackRoutesEnv {
  int built = 0;
  std::uint32_t next_file_id = 1000;
  fs::path root = tmp / ".modpacks";

  // `depth`: about how many bytes deep an instance's folder lies (0: as the test's folder gives).
  explicit PackNamesEnv(std::size_t depth = 0) {
    if (depth > 0) {
      root = tmp.path();
      const std::size_t end = std::string("/.modpacks/pack/I000").size();
      while (root.native().size() + end < depth) {
        root /= std::string(std::min<std::size_t>(200, depth - root.native().size() - end), 'd');
      }
      root /= ".modpacks";
    }
    services.modpacks_dir = [this]() -> tl::expected<fs::path, std::string> {
      fs::create_directories(root);
      return root;
    };
  }

  // Version `version` of the column's pack: the usual "mods/ok.jar" and "config/base.txt" (each
  // as the route places files), and in version 2 the row's names, each holding "named {i}".
  struct Built {
    std::string pack;
    std::string archive_type;
    std::optional<std::string> core;
  };
  Built pack(Column column, int version, const Row* row) {
    const std::string folder = folder_of(column);
    std::vector<ZipItem> entries;
    std::vector<ZipItem> named;
    if (row != nullptr && column != Column::MrpackDownloads && column != Column::CurseForgeDownloads) {
      for (std::size_t i = 0; i < row->names.size(); ++i) {
        named.push_back({.name = with_folder(row->names[i], folder), .data = fmt::format("named {}", i), .utf8_flag = true});
      }
    }
    std::vector<ZipItem> beside_core;
    if (row != nullptr && (column == Column::MrpackOverrides || column == Column::MrpackClientOverrides)) {
      for (std::size_t i = 0; i < row->core_names.size(); ++i) {
        beside_core.push_back({.name = row->core_names[i], .data = fmt::format("core named {}", i)});
      }
    }
    const std::string base = fmt::format("base {}", version);
    const std::string ok = fmt::format("ok {}", version);
    Built out;
    if (column == Column::DlcPackage) {
      entries = {{.name = "metadata.json",
                  .data = fmt::format(R"({{"format_version":1,"id":"extra","name":"Extra","version":"{}"}})", version)},
                 {.name = ".minecraft/config/base.txt", .data = base}};
      entries.insert(entries.end(), named.begin(), named.end());
      out.pack = build_zip(entries);
      return out;
    }
    if (column == Column::PlainZip) {
      entries = {{.name = "mods/ok.jar", .data = ok}, {.name = "config/base.txt", .data = base}};
      entries.insert(entries.end(), named.begin(), named.end());
      out.archive_type = "zip";
    } else if (column == Column::CurseForgeOverrides || column == Column::CurseForgeTwoPartOverrides ||
               column == Column::CurseForgeDownloads) {
      std::vector<std::string> names{"ok.jar"};
      if (row != nullptr && column == Column::CurseForgeDownloads) {
        names.insert(names.end(), row->curseforge_names.begin(), row->curseforge_names.end());
      }
      nlohmann::json files = nlohmann::json::array();
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint32_t file_id = ++next_file_id, project = file_id;
        const std::string bytes = i == 0 ? ok : fmt::format("named {}", i - 1);
        // Served by id: a name may hold what an address would read otherwise.
        const std::string cdn_path = fmt::format("/cf/{}", file_id);
        api.route(fmt::format("/v1/mods/{}/files/{}", project, file_id),
                  FakeResponse(200, curseforge_data(curseforge_file({file_id, project, names[i], bytes, cdn.url(cdn_path)}))));
        api.route(fmt::format("/v1/mods/{}", project),
                  FakeResponse(200, curseforge_data(curseforge_mod(project, "Mod", fmt::format("mod-{}", project), 6, file_id))));
        cdn.route(cdn_path, FakeResponse(200, bytes));
        files.push_back({{"projectID", project}, {"fileID", file_id}, {"required", true}});
      }
      const std::string overrides_folder = folder.empty() ? "overrides" : folder.substr(0, folder.size() - 1);
      entries = {{.name = "manifest.json",
                  .data = nlohmann::json{{"manifestType", "minecraftModpack"},
                                         {"minecraft", {{"version", "1.20.1"}}},
                                         {"version", std::to_string(version)},
                                         {"overrides", overrides_folder},
                                         {"files", files}}
                              .dump()},
                 {.name = (folder.empty() ? "overrides/" : folder) + "config/base.txt", .data = base}};
      if (column == Column::CurseForgeTwoPartOverrides) {
        // What ordinary zip tools write beside a folder of two parts: its parent's own entry, and
        // a sibling that is no override.
        entries.push_back({.name = "pack/"});
        entries.push_back({.name = "pack/readme.txt", .data = "readme"});
      }
      entries.insert(entries.end(), named.begin(), named.end());
      out.archive_type = "zip";
    } else {
      std::vector<std::pair<std::string, std::string>> downloads{{"mods/ok.jar", ok}};
      if (row != nullptr && column == Column::MrpackDownloads) {
        for (std::size_t i = 0; i < row->names.size(); ++i) {
          downloads.emplace_back(with_folder(row->names[i], ""), fmt::format("named {}", i));
        }
      }
      nlohmann::json files = nlohmann::json::array();
      for (const auto& [path, bytes] : downloads) {
        const std::string served = fmt::format("/files/{}", ++next_file_id);
        cdn.route(served, FakeResponse(200, bytes));
        files.push_back({{"path", path},
                         {"hashes", {{"sha512", sha512_hex(bytes)}, {"sha1", sha1_hex(bytes)}}},
                         {"downloads", {cdn.url(served)}},
                         {"fileSize", bytes.size()}});
      }
      entries = {{.name = "modrinth.index.json",
                  .data = nlohmann::json{{"formatVersion", 1},
                                         {"game", "minecraft"},
                                         {"versionId", std::to_string(version)},
                                         {"dependencies", {{"minecraft", "1.20.1"}}},
                                         {"files", files}}
                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
                 {.name = "overrides/config/base.txt", .data = base}};
      if (column == Column::CoreArchive || !beside_core.empty()) {
        std::vector<ZipItem> core{{.name = "libraries/core.txt", .data = fmt::format("core {}", version)}};
        core.insert(core.end(), beside_core.begin(), beside_core.end());
        if (column == Column::CoreArchive) core.insert(core.end(), named.begin(), named.end());
        out.core = build_zip(core);
      }
      if (column != Column::CoreArchive) entries.insert(entries.end(), named.begin(), named.end());
      out.archive_type = "mrpack";
    }
    out.pack = build_zip(entries);
    return out;
  }

  tl::expected<packs::DownloadModpackResult, std::string> install(Column column, const Built& built_pack,
                                                                  const std::string& instance, bool update) {
    const int n = ++built;
    api.route(fmt::format("/packs/{}", n), FakeResponse(200, built_pack.pack));
    if (column == Column::DlcPackage) {
      // The DLC goes into an instance of the pack, as a player adds one; its update replaces it.
      const packs::DlcInstance into{dir(instance), instance, "pack", "1.20.1"};
      fs::create_directories(into.dir);
      auto done = packs::install_dlc_package(archives, events, into,
                                             {"extra", api.url(fmt::format("/packs/{}", n)), {}, update, 1700000000});
      if (!done) return tl::unexpected(done.error().message);
      return std::move(*done);
    }
    DownloadModpackArgs args;
    args.modpack_id = "pack";
    args.version_id = "v";
    args.instance_name = instance;
    args.download_url = api.url(fmt::format("/packs/{}", n));
    args.archive_type = built_pack.archive_type;
    if (built_pack.core) {
      api.route(fmt::format("/cores/{}", n), FakeResponse(200, *built_pack.core));
      args.core_download_url = api.url(fmt::format("/cores/{}", n));
    }
    if (update) {
      args.update_existing = true;
      args.update_strategy = "balanced";
    }
    (void)column;
    return run_modpack_install(args, services, events);
  }

  fs::path dir(const std::string& instance) const { return root / "pack" / instance; }
};

// The names every route is tried with.
std::vector<Row> name_rows() {
  const std::string long_name(256, 'n');
  std::string long_path;  // 4,097 bytes below the instance
  for (int i = 0; i < 16; ++i) long_path += std::string(255, 'l') + "/";
  long_path += "x";
  const std::string fitted = std::string(251, 'n') + ".jar";  // a CurseForge name cut to the folder's limit
  // A path of `bytes` below the instance, of parts within the name limit.
  const auto path_of = [](std::size_t bytes) {
    std::string out = "config/deep";
    while (out.size() < bytes) out += "/" + std::string(std::min<std::size_t>(200, bytes - out.size() - 1), 'l');
    return out;
  };
  const Outcome too_long = refused({"Archive path is too long in the instance folder: ", "config/deep/lll"});
  return {
      {"an inner ..", {"{p}x/../mods/d3.jar"}, placed({"mods/d3.jar"}), placed({"mods/d3.jar"}),
       {"x/../d3.jar"}, placed({"mods/x_.._d3.jar"})},
      {"a . and doubled separators", {"./{p}.//config/dot.cfg"}, placed({"config/dot.cfg"}), placed({"config/dot.cfg"}),
       {"./dot.jar"}, placed({"mods/_dot.jar"})},
      {"escaping", {"{p}../../escape.cfg"}, refused({"Archive path is not safe: {p}../../escape.cfg"}),
       refused({"Archive path is not safe: ../../escape.cfg"}), {"../escape.jar"}, placed({"mods/_escape.jar"})},
      {"climbing out of its folder", {"{p}../config/out.cfg"}, refused({"Archive path is not safe: {p}../config/out.cfg"}),
       refused({"Archive path is not safe: ../config/out.cfg"}), {}, kNotNamed},
      {"absolute", {"/{p}abs.cfg"}, refused({"Archive path is not safe: /{p}abs.cfg"}),
       refused({"Archive path is not safe: /abs.cfg"}), {"/abs.jar"}, placed({"mods/_abs.jar"})},
      {"a drive", {"{p}C:x.cfg"}, refused({"Archive path is not safe: {p}C:x.cfg"}),
       refused({"Archive path is not safe: C:x.cfg"}), {"C:x.jar"}, placed({"mods/C_x.jar"})},
      {"a colon inside a name", {"{p}config/a:b.cfg", "{p}config/server:25565/x.cfg"},
       placed({"config/a:b.cfg", "config/server:25565/x.cfg"}), placed({"config/a:b.cfg", "config/server:25565/x.cfg"}),
       {"a:b.jar"}, placed({"mods/a_b.jar"})},
      // The archive's readers show a backslash between folders as "/".
      {"a leading backslash", {"\\{p}bs.cfg"}, refused({"Archive path is not safe: /{p}bs.cfg"}),
       refused({"Archive path is not safe: \\bs.cfg"}), {"\\bs.jar"}, placed({"mods/_bs.jar"})},
      {"a NUL", {std::string("{p}mods/n\0ul.jar", 16)}, refused({"Archive path is not safe: {p}mods/n\\x00ul.jar"}),
       refused({"Archive path is not safe: mods/n\\x00ul.jar"}), {std::string("n\0ul.jar", 8)},
       refused({"Archive path is not safe: mods/n\\x00ul.jar"})},
      {"an NFC name and its NFD twin", {"{p}config/\xC3\xA9.cfg", "{p}config/e\xCC\x81.cfg"},
       placed({"config/\xC3\xA9.cfg", "config/e\xCC\x81.cfg"}), placed({"config/\xC3\xA9.cfg", "config/e\xCC\x81.cfg"}),
       {"\xC3\xA9.jar", "e\xCC\x81.jar"}, placed({"mods/\xC3\xA9.jar", "mods/e\xCC\x81.jar"})},
      {"a name of 256 bytes", {"{p}config/" + long_name},
       refused({"Archive path has a name too long: 256 bytes > 255: {p}config/" + long_name}),
       refused({"Archive path has a name too long: 256 bytes > 255: config/" + long_name}), {long_name + ".jar"},
       placed({"mods/" + fitted})},
      {"a path of 4,097 bytes", {"{p}" + long_path}, refused({"bytes > 4096: {p}lll"}), refused({"4097 bytes > 4096: lll"}),
       {}, kNotNamed},
      // A DLC's folder entry makes nothing: it is passed over, as its listing always did.
      {"a folder entry beside a file", {"{p}mods/a", "{p}mods/a/"}, refused({"挡在", "mods/a/\""}),
       refused({"modrinth.index.json 中的文件路径重复: mods/a"}), {}, kNotNamed, std::nullopt, {}, kNotNamed,
       placed({"mods/a"})},
      {"a file below a file", {"{p}mods/a", "{p}mods/a/b"}, refused({"挡在", "mods/a/b\""}), refused({"挡在", "mods/a/b\""}),
       {}, kNotNamed},
      {"a name given twice", {"{p}mods/dup.jar", "{p}mods/dup.jar"}, placed({"mods/dup.jar"}, {1}),
       refused({"modrinth.index.json 中的文件路径重复: mods/dup.jar"}), {"dup.jar", "dup.jar"},
       placed({"mods/dup.jar"}, {0}),
       Outcomes{placed({"mods/dup.jar"}, {1}), refused({"modrinth.index.json 中的文件路径重复: mods/dup.jar"}),
                placed({"mods/dup.jar"}, {0})}},
      {"a path of 4,070 bytes: within 4,096, not within the instance", {"{p}" + path_of(4070)}, too_long, too_long, {},
       kNotNamed, Outcomes{too_long, too_long, kNotNamed}},
      {"a path of 1,200 bytes", {"{p}" + path_of(1200)}, placed({path_of(1200)}), placed({path_of(1200)}), {},
       kNotNamed, Outcomes{too_long, too_long, kNotNamed}},
      {"a folder entry where a core archive has a file", {"{p}config/k/"}, placed({}), kNotNamed, {}, kNotNamed,
       Outcomes{placed({}), kNotNamed, kNotNamed}, {"config/k"}, refused({"挡在", "config/k/"})},
  };
}

// Every route reads a pack's names one way, before anything is downloaded or written: a name it
// refuses ends the install or update there, naming the path, with the instance, its manifest and
// its failure record as they were and no listed file asked for; a name it takes is placed where it
// means, inside the instance, and listed. Fresh installs and balanced updates alike, in an instance
// of the test's folder or, for the rows that say so, in one whose own folder is 2,900 bytes deep.
void try_every_route(bool deep) {
  const Column columns[] = {Column::PlainZip,         Column::CoreArchive,         Column::MrpackOverrides,
                            Column::MrpackClientOverrides, Column::MrpackDownloads, Column::CurseForgeOverrides,
                            Column::CurseForgeTwoPartOverrides, Column::CurseForgeDownloads, Column::DlcPackage};
  const std::vector<Row> rows = name_rows();
  PackNamesEnv env(deep ? 2900 : 0);
  int n = 0;
  for (const Column column : columns) {
    // Every update starts from a copy of version 1.
    const std::string v1 = fmt::format("V1-{}", static_cast<int>(column));
    auto installed = env.install(column, env.pack(column, 1, nullptr), v1, false);
    ASSERT_TRUE(installed) << name_of(column) << ": " << installed.error();
    for (const Row& row : rows) {
      if (deep && !row.deep) continue;
      const Outcomes& in = deep ? *row.deep : Outcomes{row.in_archive, row.in_index, row.as_curseforge_names};
      const bool beside_core = !row.core_names.empty() &&
                               (column == Column::MrpackOverrides || column == Column::MrpackClientOverrides);
      const Outcome& outcome = beside_core                                         ? row.beside_core
                               : column == Column::CurseForgeDownloads               ? in.as_curseforge_names
                               : column == Column::MrpackDownloads                   ? in.in_index
                               : column == Column::DlcPackage && row.in_dlc_package ? *row.in_dlc_package
                                                                                     : in.in_archive;
      if (!outcome.applies) continue;
      const auto v2 = env.pack(column, 2, &row);
      for (const bool update : {false, true}) {
        SCOPED_TRACE(fmt::format("{}: {}, {}{}", row.kind, name_of(column), update ? "update" : "fresh install",
                                 deep ? ", in a deep instance" : ""));
        const std::string instance = fmt::format("I{:03}", ++n);
        const fs::path dir = env.dir(instance);
        if (update) fs::copy(env.dir(v1), dir, fs::copy_options::recursive);
        const bool stands = update || column == Column::DlcPackage;  // a DLC goes into an instance
        if (stands) fs::create_directories(dir);
        const auto before = stands ? tree_of(dir) : std::map<std::string, std::string>();
        const std::size_t asked_before = env.cdn.requests().size();
        auto done = env.install(column, v2, instance, update);
        if (!outcome.refusal.empty()) {
          if (done) {
            ADD_FAILURE() << "placed";
            continue;
          }
          for (const std::string& fragment : outcome.refusal) {
            EXPECT_NE(done.error().find(with_folder(fragment, folder_of(column))), std::string::npos)
                << done.error() << "\ndoes not hold: " << with_folder(fragment, folder_of(column));
          }
          EXPECT_EQ(env.cdn.requests().size(), asked_before) << "a listed file was asked for";
          if (stands && !update) {
            // A first DLC install may leave the launcher's own empty folders, never the DLC's.
            EXPECT_EQ(tree_of(dir, {".quenvar"}), before);
            EXPECT_FALSE(fs::exists(dir / ".quenvar/dlc/extra"));
          } else if (update) {
            EXPECT_EQ(tree_of(dir, {std::string(vornic::core::kUpdateStagingName)}), before);
          } else {
            EXPECT_FALSE(fs::exists(dir));
          }
          continue;
        }
        if (!done) {
          ADD_FAILURE() << done.error();
          continue;
        }
        // A pack's files are listed in its manifest, a DLC's in its state.
        std::set<std::string> listed;
        if (column == Column::DlcPackage) {
          if (auto state = packs::read_dlc_state(dir, "extra")) {
            for (const auto& file : state->files) listed.insert(file.path);
          }
        } else if (auto manifest = packs::read_install_manifest(dir)) {
          for (const auto& [path, digest] : *manifest) listed.insert(path);
        }
        for (std::size_t i = 0; i < outcome.placed.size(); ++i) {
          const std::string& path = outcome.placed[i];
          const int holds = outcome.holding.empty() ? static_cast<int>(i) : outcome.holding[i];
          EXPECT_EQ(content_of(dir / path), fmt::format("named {}", holds)) << path;
          EXPECT_TRUE(listed.contains(path)) << path;
        }
        EXPECT_FALSE(fs::exists(dir / "overrides")) << "nothing of the archive is left in the instance";
        EXPECT_FALSE(fs::exists(dir / "pack/overrides")) << "nothing of the archive is left in the instance";
        EXPECT_FALSE(fs::exists(dir / packs::kFailureRecordName));
        EXPECT_EQ(content_of(dir / "config/base.txt"), "base 2");
        if (column == Column::CurseForgeTwoPartOverrides) EXPECT_EQ(content_of(dir / "pack/readme.txt"), "readme");
      }
    }
  }
}

TEST(PackNames, EveryRouteReadsANameOneWay) { try_every_route(false); }

TEST(PackNames, AnInstanceDeepInItsFolderLeavesLessRoomBelowIt) { try_every_route(true); }

}  // namespace
}  // namespace quenvar::modpacks
