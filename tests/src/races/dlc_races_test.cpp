// A DLC install and a remove of the same instance at once, through the launcher's own command
// table: the instance's lock lets one run after the other, so the end is one of the two serial
// orders and the player's own files are never lost.
#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/src/races/in_process_launcher.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;

TEST(DlcRaces, InstallAndRemoveAtOnceEndInOneOfTheSerialOrders) {
  struct Case {
    std::string name;
    bool hold_install;  // the install holds the instance (its package held) when the remove comes
  };
  const Case cases[] = {
      {"remove arrives while the install holds the instance", true},
      {"both dispatched at once", false},
  };
  ::unsetenv("QUENVAR_API_BASE_URL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer api;
    vornic::fakes::ScopedTempDir scratch;
    vornic::core::ServiceEndpoints endpoints;
    endpoints.launcher_api = api.base_url() + "/api";
    auto package = std::make_shared<vornic::fakes::ResponseHold>();
    InProcessLauncher launcher(endpoints);
    vornic::fakes::ReleaseAtEnd release{package};
    write_file(launcher.root() / "config.json",
               R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,)"
               R"("animations_enabled":true},"java":{"jvm_path":"java","max_memory_mb":2048,"java_args":""},)"
               R"("accounts":[],"instances":[{"id":1,"name":"One","version":"v","game_version":"1.20.1",)"
               R"("instance_name":"One","modpack_id":"g","install_state":"installed"}],)"
               R"("modpacks":[{"id":"g","name":"Pack","icon":""}]})");
    const fs::path instance = launcher.root() / ".modpacks/Pack/One";
    write_file(instance / "libraries/a/lib.jar", "x");
    write_file(instance / "versions/1.20.1/1.20.1.jar", "x");
    write_file(instance / "options.txt", "the player's options");
    vornic::fakes::write_zip(scratch.path() / "extra.zip",
                             {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                              {".minecraft/options.txt", "dlc options"},
                              {".minecraft/mods/extra.jar", "jar"}});
    api.route("/files/extra.zip", FakeResponse(200, read_file(scratch / "extra.zip")));
    if (c.hold_install) api.hold_route("/files/extra.zip", package);

    const nlohmann::ordered_json install_args = {
        {"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", api.url("/files/extra.zip")}};
    const nlohmann::ordered_json remove_args = {{"instanceId", 1}, {"dlcId", "extra"}};
    auto install = launcher.call("install_instance_dlc", install_args);
    if (c.hold_install) { ASSERT_TRUE(package->wait_for_arrivals()); }
    auto remove = launcher.call("remove_instance_dlc", remove_args);
    package->release();
    Answer installed = install.get();
    Answer removed = remove.get();

    ASSERT_TRUE(installed) << installed.error();
    if (c.hold_install) {
      ASSERT_TRUE(removed) << "the remove waited for the install: " << removed.error();
    }
    if (removed) {
      // Install, then remove: the instance is as before.
      EXPECT_EQ(read_file(instance / "options.txt"), "the player's options");
      EXPECT_FALSE(fs::exists(instance / "mods/extra.jar"));
    } else {
      // Remove (nothing to remove), then install: the DLC is in, and its removal still brings the
      // player's file back.
      EXPECT_EQ(read_file(instance / "options.txt"), "dlc options");
      EXPECT_EQ(read_file(instance / "mods/extra.jar"), "jar");
      Answer again = launcher.run("remove_instance_dlc", remove_args);
      ASSERT_TRUE(again) << again.error();
      EXPECT_EQ(read_file(instance / "options.txt"), "the player's options");
      EXPECT_FALSE(fs::exists(instance / "mods/extra.jar"));
    }
    EXPECT_EQ(read_file(instance / "libraries/a/lib.jar"), "x");
  }
}

}  // namespace
}  // namespace quenvar
