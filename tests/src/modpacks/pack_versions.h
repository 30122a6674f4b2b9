#pragma once
// A pack in several versions by each route (a plain ZIP, a ".mrpack", a CurseForge pack), its
// files served on loopback, for tests that install and update instances of one group "pack"; and
// what an instance holds, written so that two instances compare by it.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_test_support.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/curseforge_api.h"

namespace quenvar::modpacks {

namespace packs = vornic::packs;
using namespace vornic::fakes;

enum class PackRoute { PlainZip, Modrinth, CurseForge };

struct PackVersionsEnv : PackRoutesEnv {
  fs::path dir(const std::string& instance) const { return tmp / ".modpacks/pack" / instance; }
  int archives_built = 0;  // each pack() writes an archive of its own

  static std::string jar(int i, int version) { return fmt::format("p{}-{}.jar", i, version); }

  enum class Shape { None, File, Folder };  // "config/deep/x" a file; "config/deep/x/a/b.cfg"
  static constexpr const char* kShapeFile = "config/deep/x";
  static constexpr const char* kShapeFolderFile = "config/deep/x/a/b.cfg";

  // What a version ships besides its six mods and "config/pack.cfg".
  struct Extras {
    bool shared = false;  // "config/shared.cfg", after "config/pack.cfg" in every route
    bool only_2 = false;  // "config/only-2.cfg"
    bool common = false;  // "mods/b.jar", one path in every version, its bytes the version's
    bool x = false;       // "mods/x.jar" and "config/x.cfg", their bytes the version's
    int x_as = 0;         // "mods/x.jar" holds the bytes of this version instead (0: its own)
    std::string loader;   // the loader's version, else the route's first ("0.15.0", "47.2.0")
    Shape shape = Shape::None;  // what the version ships at "config/deep/x", its bytes the version's
    std::vector<std::string> more;  // further files, each holding "{path} {version}"
    // "config/twice.cfg" written twice by a ".mrpack": "earlier {version}", then "later {version}",
    // from "overrides/" first or from "client-overrides/" first.
    enum class Twice { No, OverridesFirst, ClientOverridesFirst } twice = Twice::No;
    bool override_b = false;  // an override "mods/b.jar" ("override b {version}") over the download
    bool folder_entries = false;  // written as `zip -r` writes: an entry for each folder before what it holds
  };

  static std::string loader_of(PackRoute route, const Extras& extras) {
    if (!extras.loader.empty()) return extras.loader;
    return route == PackRoute::CurseForge ? "47.2.0" : "0.15.0";
  }

  // Version `version` of the pack by `route`: six mods named after the version, "config/pack.cfg"
  // and the extras. The Modrinth and CurseForge routes download the mods and write the configs
  // as overrides; the plain ZIP writes everything in name order.
  fs::path pack(PackRoute route, int version, Extras extras) {
    std::vector<ZipEntry> entries;
    std::string prefix = route == PackRoute::PlainZip ? "" : "overrides/";
    if (extras.only_2) entries.push_back({prefix + "config/only-2.cfg", "pack only-2"});
    entries.push_back({prefix + "config/pack.cfg", fmt::format("pack cfg {}", version)});
    if (extras.shared) entries.push_back({prefix + "config/shared.cfg", fmt::format("pack shared {}", version)});
    if (extras.x) entries.push_back({prefix + "config/x.cfg", fmt::format("x cfg {}", version)});
    if (extras.shape == Shape::File) entries.push_back({prefix + kShapeFile, fmt::format("x file {}", version)});
    if (extras.shape == Shape::Folder) entries.push_back({prefix + kShapeFolderFile, fmt::format("x folder {}", version)});
    for (const std::string& path : extras.more) entries.push_back({prefix + path, fmt::format("{} {}", path, version)});
    if (extras.twice != Extras::Twice::No) {
      const bool overrides_first = extras.twice == Extras::Twice::OverridesFirst;
      entries.push_back({overrides_first ? "overrides/config/twice.cfg" : "client-overrides/config/twice.cfg",
                         fmt::format("earlier {}", version)});
      entries.push_back({overrides_first ? "client-overrides/config/twice.cfg" : "overrides/config/twice.cfg",
                         fmt::format("later {}", version)});
    }
    if (extras.override_b) entries.push_back({prefix + "mods/b.jar", fmt::format("override b {}", version)});
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) names.push_back(jar(i, version));
    if (extras.common) names.push_back("b.jar");
    if (extras.x) names.push_back("x.jar");
    auto bytes = [&](const std::string& name) {
      if (name == "b.jar") return fmt::format("b {}", version);
      return name == "x.jar" ? fmt::format("x {}", extras.x_as != 0 ? extras.x_as : version) : name;
    };
    const std::string loader = loader_of(route, extras);
    if (route == PackRoute::PlainZip) {
      for (const auto& name : names) entries.push_back({"mods/" + name, bytes(name)});
    } else if (route == PackRoute::Modrinth) {
      nlohmann::json files = nlohmann::json::array();
      for (const auto& name : names) {
        const std::string path = "mods/" + name;
        const std::string served = fmt::format("/files/{}/{}", version, path);
        cdn.route(served, FakeResponse(200, bytes(name)));
        files.push_back({{"path", path},
                         {"hashes", {{"sha512", sha512_hex(bytes(name))}, {"sha1", sha1_hex(bytes(name))}}},
                         {"downloads", {cdn.url(served)}},
                         {"fileSize", bytes(name).size()}});
      }
      entries.insert(entries.begin(), {"modrinth.index.json",
                                       nlohmann::json{{"formatVersion", 1},
                                                      {"game", "minecraft"},
                                                      {"versionId", std::to_string(version)},
                                                      {"name", "Pack"},
                                                      {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", loader}}},
                                                      {"files", files}}
                                           .dump()});
    } else {
      nlohmann::json files = nlohmann::json::array();
      for (std::uint32_t i = 0; i < names.size(); ++i) {
        const std::uint32_t project = i + 1;
        const std::uint32_t file_id = static_cast<std::uint32_t>(version) * 100 + i;
        const std::string& name = names[i];
        const std::string cdn_path = packs::curseforge_cdn_url("", file_id, name);
        api.route(fmt::format("/v1/mods/{}/files/{}", project, file_id),
                  FakeResponse(200, curseforge_data(curseforge_file({file_id, project, name, bytes(name), cdn.url(cdn_path)}))));
        api.route(fmt::format("/v1/mods/{}", project),
                  FakeResponse(200, curseforge_data(curseforge_mod(project, "Mod", fmt::format("mod-{}", project), 6, file_id))));
        cdn.route(cdn_path, FakeResponse(200, bytes(name)));
        files.push_back({{"projectID", project}, {"fileID", file_id}, {"required", true}});
      }
      entries.insert(entries.begin(),
                     {"manifest.json",
                      nlohmann::json{{"manifestType", "minecraftModpack"},
                                     {"minecraft", {{"version", "1.20.1"}, {"modLoaders", {{{"id", "forge-" + loader}, {"primary", true}}}}}},
                                     {"version", std::to_string(version)},
                                     {"overrides", "overrides"},
                                     {"files", files}}
                          .dump()});
    }
    if (extras.folder_entries) {
      std::vector<ZipEntry> with_folders;
      std::set<std::string> folders;
      for (ZipEntry& entry : entries) {
        for (auto slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1)) {
          if (std::string folder = entry.name.substr(0, slash + 1); folders.insert(folder).second) {
            with_folders.push_back({folder, ""});
          }
        }
        with_folders.push_back(std::move(entry));
      }
      entries = std::move(with_folders);
    }
    fs::path p = tmp / fmt::format("{}-v{}-{}{}", static_cast<int>(route), version, ++archives_built,
                                   route == PackRoute::Modrinth ? ".mrpack" : ".zip");
    write_zip(p, entries);
    return p;
  }

  static ImportZipArgs update_args(const fs::path& archive, const std::string& instance, const std::string& strategy) {
    ImportZipArgs args = import_zip_args(archive.string(), instance, "pack");
    args.update_existing = true;
    args.update_strategy = strategy;
    return args;
  }

  std::vector<std::string> mods(const std::string& instance) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir(instance) / "mods")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Every file and link of an instance with its content, the launcher's own state left out and the
// instance's own place and name written alike, so two instances compare by what they hold.
inline std::map<std::string, std::string> held_files(const fs::path& dir, const std::string& name) {
  std::map<std::string, std::string> out;
  for (auto [listed, what] : tree_of(dir)) {
    std::string path = listed;
    if (what == "folder" || vornic::core::is_launcher_state_path(path)) continue;
    for (const std::string& own : {dir.string(), name}) {
      for (auto at = what.find(own); at != std::string::npos; at = what.find(own, at)) what.replace(at, own.size(), "<instance>");
      for (auto at = path.find(own); at != std::string::npos; at = path.find(own, at)) path.replace(at, own.size(), "<instance>");
    }
    out.emplace(path, what);
  }
  return out;
}

}  // namespace quenvar::modpacks
