#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_test_support.h"
#include "src/config/local_modpack_folders.h"
#include "src/modpacks/link_install.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/response_hold.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

struct FreshInstallEnv : PackRoutesEnv {
  int archives_built = 0;
};

enum class Kind { Modrinth, CurseForge, PlainZip };

// A pack: the files it lists for download and the entries of its archive, each holding its name.
struct PackShape {
  Kind kind;
  std::vector<std::string> downloads;  // Modrinth: the index's paths; CurseForge: mods' file names
  std::vector<std::string> entries;    // Modrinth and CurseForge: below "overrides/" unless at the root
};

// The pack's archive, its listed files served and (CurseForge) its files known to the API.
std::string pack_archive(FreshInstallEnv& env, const PackShape& shape) {
  std::vector<ZipEntry> entries;
  for (const std::string& name : shape.entries) entries.push_back({name, name});
  nlohmann::json files = nlohmann::json::array();
  for (std::uint32_t i = 0; i < shape.downloads.size(); ++i) {
    const std::string& name = shape.downloads[i];
    if (shape.kind == Kind::Modrinth) {
      const std::string served = "/files/" + name;
      env.cdn.route(served, FakeResponse(200, name));
      files.push_back({{"path", name},
                       {"hashes", {{"sha512", sha512_hex(name)}, {"sha1", sha1_hex(name)}}},
                       {"downloads", {env.cdn.url(served)}},
                       {"fileSize", name.size()}});
    } else {
      const std::uint32_t project = i + 1, file_id = 100 + i;
      const std::string cdn_path = packs::curseforge_cdn_url("", file_id, name);
      env.api.route(fmt::format("/v1/mods/{}/files/{}", project, file_id),
                    FakeResponse(200, curseforge_data(curseforge_file({file_id, project, name, name, env.cdn.url(cdn_path)}))));
      env.api.route(fmt::format("/v1/mods/{}", project),
                    FakeResponse(200, curseforge_data(curseforge_mod(project, "Mod", fmt::format("mod-{}", project), 6, file_id))));
      env.cdn.route(cdn_path, FakeResponse(200, name));
      files.push_back({{"projectID", project}, {"fileID", file_id}, {"required", true}});
    }
  }
  if (shape.kind == Kind::Modrinth) {
    entries.insert(entries.begin(), {"modrinth.index.json", nlohmann::json{{"formatVersion", 1},
                                                                          {"game", "minecraft"},
                                                                          {"versionId", "1.0"},
                                                                          {"dependencies", {{"minecraft", "1.20.1"}}},
                                                                          {"files", files}}
                                                                .dump()});
  } else if (shape.kind == Kind::CurseForge) {
    entries.insert(entries.begin(),
                   {"manifest.json", nlohmann::json{{"manifestType", "minecraftModpack"},
                                                    {"minecraft", {{"version", "1.20.1"}}},
                                                    {"version", "1.0"},
                                                    {"overrides", "overrides"},
                                                    {"files", files}}
                                         .dump()});
  }
  const fs::path built = env.tmp / fmt::format("built-{}.zip", ++env.archives_built);
  write_zip(built, entries);
  return read_file(built);
}

enum class Command { DownloadModpack, DownloadModpackWithACore, ImportZip, DownloadUrl };

const char* name_of(Command command) {
  switch (command) {
    case Command::DownloadModpack: return "download_modpack";
    case Command::DownloadModpackWithACore: return "download_modpack with a core archive";
    case Command::ImportZip: return "import_zip";
    case Command::DownloadUrl: return "download_url";
  }
  return "";
}

// A fresh install whose pack lists a file below another of its files can never place both, and
// which one fails would be chance: on every route it is refused before any listed file is
// downloaded and before anything is placed (a core archive's files included), naming both paths,
// and ends as a failed install does. The core archive's files wait until the pack's are judged.
TEST(FreshInstall, AFileBelowAFileIsRefusedBeforeAnythingIsDownloadedOrPlaced) {
  struct Case {
    const char* name;
    PackShape pack;
    std::vector<std::string> core;  // a core archive's entries that clash with the pack's; else none
    std::string above, below;       // the pair the refusal names
    std::string refusal;            // how the refusal begins
  } cases[] = {
      {"two downloads", {Kind::Modrinth, {"mods/a.jar", "mods/a.jar/b.jar"}, {}}, {}, "mods/a.jar", "mods/a.jar/b.jar",
       "创建资源目录失败: "},
      {"an override below a download", {Kind::Modrinth, {"mods/a.jar"}, {"overrides/mods/a.jar/x.cfg"}}, {},
       "mods/a.jar", "mods/a.jar/x.cfg", "创建覆盖目录失败: "},
      {"a download below an override", {Kind::Modrinth, {"config/x/y.cfg"}, {"client-overrides/config/x"}}, {},
       "config/x", "config/x/y.cfg", "创建资源目录失败: "},
      {"a download below a core archive's file", {Kind::Modrinth, {"libraries/core.txt/y.jar"}, {}},
       {"libraries/core.txt"}, "libraries/core.txt", "libraries/core.txt/y.jar", "创建资源目录失败: "},
      {"a CurseForge override below a download", {Kind::CurseForge, {"a.jar"}, {"overrides/mods/a.jar/x.cfg"}}, {},
       "mods/a.jar", "mods/a.jar/x.cfg", "创建 overrides 目标父目录失败 "},
      {"a CurseForge download below a file of the archive", {Kind::CurseForge, {"a.jar"}, {"mods"}}, {}, "mods",
       "mods/a.jar", "创建资源目录失败: "},
      {"a CurseForge override below a core archive's file", {Kind::CurseForge, {"a.jar"}, {"overrides/config/x/y.cfg"}},
       {"config/x"}, "config/x", "config/x/y.cfg", "创建 overrides 目标父目录失败 "},
      {"two files of a plain archive", {Kind::PlainZip, {}, {"config/x", "config/x/y.cfg"}}, {}, "config/x",
       "config/x/y.cfg", "创建目录失败: "},
      {"a plain archive's file below a core archive's file", {Kind::PlainZip, {}, {"config/x/y.cfg"}}, {"config/x"},
       "config/x", "config/x/y.cfg", "创建目录失败: "},
      // Names read as the extraction reads them: "x/../mods/a" is extracted as mods/a.
      {"a download below a core archive's file whose name climbs back", {Kind::Modrinth, {"mods/a/b"}, {}},
       {"x/../mods/a"}, "mods/a", "mods/a/b", "创建资源目录失败: "},
      {"a folder entry of a plain archive's file's name", {Kind::PlainZip, {}, {"mods/a/", "mods/a"}}, {}, "mods/a",
       "mods/a/", "创建目录失败: "},
      {"a plain archive's file where a core archive makes a folder", {Kind::PlainZip, {}, {"mods/a"}}, {"mods/a/b/"},
       "mods/a", "mods/a/b/", "创建目录失败: "},
  };
  FreshInstallEnv env;
  int n = 0;
  for (const Case& c : cases) {
    const std::string pack = pack_archive(env, c.pack);
    const bool is_modrinth = c.pack.kind == Kind::Modrinth;
    for (Command command : {Command::DownloadModpack, Command::DownloadModpackWithACore, Command::ImportZip,
                            Command::DownloadUrl}) {
      const bool with_core = command == Command::DownloadModpackWithACore;
      if (!c.core.empty() && !with_core) continue;
      SCOPED_TRACE(fmt::format("{}, by {}", c.name, name_of(command)));
      const std::string instance = fmt::format("I{}", ++n);
      const std::string served = fmt::format("/packs/{}{}", n, is_modrinth ? ".mrpack" : ".zip");
      env.api.route(served, FakeResponse(200, pack));
      const std::size_t asked_before = env.cdn.requests().size();
      auto hold = std::make_shared<ResponseHold>();
      ReleaseAtEnd release{hold};
      fs::path dir;
      std::optional<tl::expected<packs::DownloadModpackResult, std::string>> installed;
      switch (command) {
        case Command::DownloadModpack:
        case Command::DownloadModpackWithACore: {
          DownloadModpackArgs args;
          args.modpack_id = "pack";
          args.version_id = "v";
          args.instance_name = instance;
          args.download_url = env.api.url(served);
          args.archive_type = is_modrinth ? "mrpack" : "zip";
          dir = env.tmp / ".modpacks/pack" / instance;
          if (!with_core) {
            installed = run_modpack_install(args, env.services, env.events);
            break;
          }
          std::vector<ZipEntry> core{{"libraries/lib.jar", "core's"}};
          for (const std::string& name : c.core) core.push_back({name, "core's"});
          const fs::path core_zip = env.tmp / fmt::format("core-{}.zip", n);
          write_zip(core_zip, core);
          env.api.route(fmt::format("/cores/{}.zip", n), FakeResponse(200, read_file(core_zip)));
          args.core_download_url = env.api.url(fmt::format("/cores/{}.zip", n));
          // Nothing of the core archive is placed while the pack's archive is yet to come.
          env.api.hold_route(served, hold);
          std::thread run([&] { installed = run_modpack_install(args, env.services, env.events); });
          EXPECT_TRUE(hold->wait_for_arrivals());
          EXPECT_FALSE(fs::exists(dir / "libraries"));
          hold->release();
          run.join();
          break;
        }
        case Command::ImportZip: {
          const fs::path zip = env.tmp / fmt::format("import-{}{}", n, is_modrinth ? ".mrpack" : ".zip");
          write_file(zip, pack);
          installed = run_import_zip(import_zip_args(zip.string(), instance, "pack"), env.services, env.events);
          dir = env.tmp / ".modpacks/pack" / instance;
          break;
        }
        case Command::DownloadUrl:
          installed = run_download_url(env.api.url(served), instance, env.services, env.events);
          dir = env.tmp / ".modpacks" / std::string(kLinkGroupFolder) / instance;
          break;
      }
      ASSERT_TRUE(installed);
      if (*installed) {
        ADD_FAILURE() << "installed, with success " << (*installed)->success;
        continue;
      }
      const std::string& error = installed->error();
      EXPECT_TRUE(error.starts_with(c.refusal)) << error;
      EXPECT_NE(error.find(fmt::format("\"{}\" 挡在 \"{}\" 的路径上: 它是整合包的文件", c.above, c.below)),
                std::string::npos)
          << error;
      EXPECT_EQ(env.cdn.requests().size(), asked_before) << "a listed file was asked for";
      if (command == Command::DownloadUrl) {
        // A failed link install leaves its folder as it is: here, as it was made.
        EXPECT_TRUE(tree_of(dir).empty());
      } else {
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_EQ(env.events.events().back().stage, "failed");
        EXPECT_EQ(env.events.events().back().message, error);
      }
    }
  }
}

// A fresh install into a folder that holds only empty folders of the player's meets one where a
// file of the pack goes: it is refused before anything is downloaded or written, naming the path.
TEST(FreshInstall, AFolderAtAFilesPlaceIsNamedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    PackShape pack;
    std::string refusal;  // how the text begins
  } cases[] = {
      {"a plain archive's file", {Kind::PlainZip, {}, {"config/keep.cfg", "mods/a.jar"}}, "创建文件失败: "},
      {"a download", {Kind::Modrinth, {"mods/a.jar"}, {"overrides/config/keep.cfg"}}, "创建资源文件失败: "},
      {"an override file", {Kind::Modrinth, {}, {"overrides/config/keep.cfg", "overrides/mods/a.jar"}}, "创建覆盖文件失败: "},
      {"a CurseForge override file", {Kind::CurseForge, {}, {"overrides/config/keep.cfg", "overrides/mods/a.jar"}},
       "复制 overrides 文件失败 overrides/mods/a.jar"},
  };
  FreshInstallEnv env;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance = fmt::format("Folder{}", ++n);
    const fs::path dir = env.tmp / ".modpacks/pack" / instance;
    fs::create_directories(dir / "mods/a.jar");
    const fs::path zip = env.tmp / fmt::format("folder-{}.zip", n);
    write_file(zip, pack_archive(env, c.pack));
    const std::size_t asked_before = env.cdn.requests().size();
    auto installed = run_import_zip(import_zip_args(zip.string(), instance, "pack"), env.services, env.events);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.refusal)) << installed.error();
    EXPECT_NE(installed.error().find("\"mods/a.jar\" 处是目录，整合包的文件不会替换它"), std::string::npos)
        << installed.error();
    EXPECT_EQ(env.cdn.requests().size(), asked_before);
    // Nothing of the pack's is left; a folder of nothing but empty folders goes as a failed
    // install's folder goes.
    if (fs::exists(dir)) {
      EXPECT_EQ(tree_of(dir), (std::map<std::string, std::string>{{"mods", "folder"}, {"mods/a.jar", "folder"}}));
    }
  }
}

}  // namespace
}  // namespace quenvar::modpacks
