#include "src/modpacks/instance_install.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "modpack_test_support.h"
#include "src/config/instance_dirs.h"
#include "src/modpacks/modpack_install.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/dead_process.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/install_manifest.h"

namespace quenvar::modpacks {
namespace {

namespace packs = vornic::packs;
using namespace vornic::fakes;

using InstallResult = tl::expected<packs::DownloadModpackResult, std::string>;

// An update of the instance "Inst" of the group "pack" through one of the commands that update.
struct UpdateCommand {
  const char* name;
  std::function<InstallResult(ModpackEnv& env)> run;
};

std::vector<UpdateCommand> update_commands() {
  return {
      {"download_modpack",
       [](ModpackEnv& env) {
         DownloadModpackArgs a;
         a.modpack_id = "pack";
         a.version_id = "2";
         a.version_label = "2.0";
         a.instance_name = "Inst";
         a.download_url = env.server.url("/pack-2.zip");
         a.archive_type = "zip";
         a.update_existing = true;
         return run_modpack_install(a, env.services, env.events);
       }},
      {"import_zip",
       [](ModpackEnv& env) {
         ImportZipArgs a = import_zip_args((env.tmp / "pack-2.zip").string(), "Inst", "pack");
         a.update_existing = true;
         return run_import_zip(a, env.services, env.events);
       }},
  };
}

// An update whose instance has no folder yet makes the folder and merges the pack into it, as
// into an empty one. Only an instance whose folder stood when the command began and went while
// the command waited for it (a delete took it meanwhile) fails as deleted, and nothing makes that
// folder again.
TEST(InstanceInstall, AnUpdateFailsAsDeletedOnlyWhenItsFolderWentWhileItWaited) {
  struct Case {
    const char* name;
    bool folder_at_start;
    bool held_at_start;             // another operation holds the folder when the update asks
    bool removed_while_waiting;     // ... and the folder goes before it lets go
    std::optional<std::string> error;  // none: the update succeeds
  } cases[] = {
      {"no folder yet", false, false, false, std::nullopt},
      {"no folder yet, waited for", false, true, false, std::nullopt},
      {"a folder that stays", true, true, false, std::nullopt},
      {"a folder deleted while it waited", true, true, true, std::string(kInstanceDeleted)},
  };
  for (const UpdateCommand& command : update_commands()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command.name) + ": " + c.name);
      ModpackEnv env;
      vornic::fakes::write_zip(env.tmp / "pack-2.zip", {{"mods/pack-2.jar", "mod 2"}});
      env.server.route("/pack-2.zip", vornic::fakes::FakeResponse(200, vornic::fakes::read_file(env.tmp / "pack-2.zip")));
      const fs::path dir = env.instance("pack", "Inst");
      if (c.folder_at_start) vornic::fakes::write_file(dir / "options.txt", "the player's options");
      std::optional<vornic::platform::PathLocks::Guard> holder;
      if (c.held_at_start) holder = env.locks.lock(dir);
      int waits = 0;
      env.on_lock_wait = [&](const fs::path&) {
        ++waits;
        if (c.removed_while_waiting) fs::remove_all(dir);
        holder.reset();
      };

      InstallResult r = command.run(env);
      EXPECT_EQ(waits, c.held_at_start ? 1 : 0);
      if (c.error) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), *c.error);
        EXPECT_FALSE(fs::exists(dir)) << "the deleted instance's folder was made again";
        EXPECT_TRUE(env.events.events().empty());
        continue;
      }
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(content_of(dir / "mods/pack-2.jar"), "mod 2");
      EXPECT_EQ(content_of(dir / "options.txt"),
                c.folder_at_start ? std::optional<std::string>("the player's options") : std::nullopt);
    }
  }
}

// A first install marks its group folder before it makes anything inside it, so no process
// stopped between the two leaves an unmarked group folder holding an instance folder (which the
// scan would list as an instance named after the group). Shown by a mark that cannot be written:
// the install fails with the writer's text and has made no instance folder.
TEST(InstanceInstall, TheGroupIsMarkedBeforeTheInstanceFolderIsMade) {
  std::vector<UpdateCommand> fresh = {
      {"download_modpack",
       [](ModpackEnv& env) {
         DownloadModpackArgs a;
         a.modpack_id = "pack";
         a.version_id = "1";
         a.version_label = "1.0";
         a.instance_name = "Inst";
         a.download_url = env.server.url("/pack-2.zip");
         a.archive_type = "zip";
         return run_modpack_install(a, env.services, env.events);
       }},
      {"import_zip",
       [](ModpackEnv& env) {
         return run_import_zip(import_zip_args((env.tmp / "pack-2.zip").string(), "Inst", "pack"), env.services, env.events);
       }},
  };
  for (const UpdateCommand& command : fresh) {
    SCOPED_TRACE(command.name);
    ModpackEnv env;
    vornic::fakes::write_zip(env.tmp / "pack-2.zip", {{"mods/pack-2.jar", "mod 2"}});
    env.server.route("/pack-2.zip", vornic::fakes::FakeResponse(200, vornic::fakes::read_file(env.tmp / "pack-2.zip")));
    fs::create_directories(env.tmp / ".modpacks/pack/.quenvar-modpack.json/in-the-way");
    InstallResult r = command.run(env);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("写入整合包元数据失败: ")) << r.error();
    EXPECT_FALSE(fs::exists(env.instance("pack", "Inst")));
  }
}

// A pack may ship files named like a dead process's temporary files. They are the pack's, listed
// in its manifest: the sweep before the next update leaves them (while a real leftover of a
// killed process goes), so the update replaces them as any pack file and lists them again.
TEST(InstanceInstall, PackFilesNamedLikeTemporaryFilesOutliveTheSweepBeforeAnUpdate) {
  const std::string dead = dead_process_id();
  const std::vector<std::string> named_like_temporary{"mods/evil.jar.download-" + dead + "-1.tmp",
                                                      ".extract-" + dead + "-ab.tmp", "config/.extract-" + dead + "-cd.tmp"};
  const std::string leftover = "mods/a.jar.download-" + dead + "-7.tmp";
  for (const bool mrpack : {false, true}) {
    SCOPED_TRACE(mrpack ? ".mrpack" : "plain ZIP");
    ModpackEnv env;
    auto pack = [&](int version) {
      std::vector<ZipEntry> entries;
      if (mrpack) {
        entries.push_back({"modrinth.index.json", nlohmann::json{{"formatVersion", 1},
                                                                 {"game", "minecraft"},
                                                                 {"versionId", std::to_string(version)},
                                                                 {"name", "Pack"},
                                                                 {"dependencies", {{"minecraft", "1.20.1"}}},
                                                                 {"files", nlohmann::json::array()}}
                                                      .dump()});
      }
      for (const std::string& path : named_like_temporary) {
        entries.push_back({(mrpack ? "overrides/" : "") + path, "pack " + std::to_string(version)});
      }
      const fs::path archive = env.tmp / ("pack-" + std::to_string(version) + (mrpack ? ".mrpack" : ".zip"));
      write_zip(archive, entries);
      return archive;
    };
    auto v1 = run_import_zip(import_zip_args(pack(1).string(), "Inst", "pack"), env.services, env.events);
    ASSERT_TRUE(v1) << v1.error();
    const fs::path dir = env.instance("pack", "Inst");
    write_file(dir / leftover, "half written");

    ImportZipArgs update = import_zip_args(pack(2).string(), "Inst", "pack");
    update.update_existing = true;
    update.update_strategy = "balanced";
    auto v2 = run_import_zip(update, env.services, env.events);
    ASSERT_TRUE(v2) << v2.error();
    auto manifest = packs::read_install_manifest(dir);
    ASSERT_TRUE(manifest);
    for (const std::string& path : named_like_temporary) {
      EXPECT_EQ(content_of(dir / path), "pack 2") << path;
      EXPECT_EQ(manifest->contains(path) ? manifest->at(path) : "", sha256_hex("pack 2")) << path;
    }
    EXPECT_FALSE(fs::exists(dir / leftover)) << "a killed process's own leftover still goes";
  }
}

}  // namespace
}  // namespace quenvar::modpacks
