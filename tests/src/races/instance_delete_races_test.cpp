// Deleting an instance while an operation works in it, and operations that come after the delete,
// through the launcher's own command table. The delete refuses while the instance is held, so the
// operation finishes on a whole instance; an operation that comes after the delete brings none
// of the deleted instance back.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/src/races/in_process_launcher.h"
#include "vornic-core/sha.h"
#include "vornic-packs/failure_record.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;

constexpr const char* kBusyInstance = "实例 One 正在安装、更新、修复或启动，请等待完成后再试";
const nlohmann::ordered_json kDelete = {{"instanceId", 1}};

bool is_pack_stage(const Happening& h, std::string_view stage) {
  return h.name == "modpack-download-progress" && h.payload["stage"] == stage;
}

// One installed instance "One" (group "Pack", id 1) with a failed pack file to repair, the pack's
// next version as an archive on the server and as a ZIP on disk, and a DLC package.
class DeleteWorld {
 public:
  DeleteWorld() {
    ::unsetenv("QUENVAR_API_BASE_URL");
    vornic::core::ServiceEndpoints endpoints;
    endpoints.launcher_api = server_.base_url() + "/api";
    launcher_ = std::make_unique<InProcessLauncher>(endpoints);
    write_file(launcher_->root() / "config.json",
               R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,)"
               R"("animations_enabled":true},"java":{"jvm_path":"java","max_memory_mb":2048,"java_args":""},)"
               R"("accounts":[],"instances":[{"id":1,"name":"One","version":"1.0","game_version":"1.20.1",)"
               R"("instance_name":"One","modpack_id":"g","install_state":"installed"}],)"
               R"("modpacks":[{"id":"g","name":"Pack","icon":""}]})");
    write_file(dir() / "libraries/a/lib.jar", "x");
    write_file(dir() / "versions/1.20.1/1.20.1.jar", "x");
    write_file(dir() / "options.txt", "the player's options");

    vornic::fakes::write_zip(zip(), {{"mods/pack-mod-2.jar", "mod 2"}, {"config/pack.cfg", "pack config 2"}});
    server_.route("/pack-2.zip", FakeResponse(200, read_file(zip())));
    vornic::fakes::write_zip(tmp_ / "extra.zip",
                             {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                              {".minecraft/mods/extra.jar", "jar"}});
    server_.route("/files/extra.zip", FakeResponse(200, read_file(tmp_ / "extra.zip")));

    const std::string missing = "the missing mod";
    server_.route("/files/missing.jar", FakeResponse(200, missing));
    vornic::packs::DownloadFailureMarker marker;
    marker.modpack_id = "g";
    marker.instance_name = "One";
    marker.version_id = "1";
    marker.failures.push_back(vornic::packs::DownloadFailureRecord{
        "mods/missing.jar", "missing.jar", {server_.url("/files/missing.jar")},
        vornic::core::sha_hex(vornic::core::DigestKind::Sha512, missing), std::nullopt, missing.size(), "boom"});
    if (!vornic::packs::write_failure_record(dir(), marker)) throw std::runtime_error("failure record not written");
    // As at start-up: the page's first load writes the document in its full form.
    if (!launcher_->config().load()) throw std::runtime_error("configuration not loaded");
  }
  ~DeleteWorld() {
    for (const auto& hold : holds_) hold->release();
    launcher_.reset();
  }

  std::shared_ptr<ResponseHold> hold(std::string_view path) {
    auto held = std::make_shared<ResponseHold>();
    holds_.push_back(held);
    server_.hold_route(path, held);
    return held;
  }

  nlohmann::ordered_json update_args() const {
    return {{"modpackId", "g"},         {"modpackName", "Pack"},   {"versionId", "2"},
            {"versionLabel", "2.0"},    {"instanceName", "One"},   {"downloadUrl", server_.url("/pack-2.zip")},
            {"archiveType", "zip"},     {"gameVersion", "1.20.1"}, {"updateExisting", true}};
  }
  nlohmann::ordered_json import_args() const {
    return {{"zipPath", zip().string()}, {"modpackId", "g"}, {"modpackName", "Pack"}, {"versionId", "2"},
            {"instanceName", "One"},     {"updateExisting", true}};
  }
  nlohmann::ordered_json dlc_args() const {
    return {{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", server_.url("/files/extra.zip")}};
  }
  static nlohmann::ordered_json repair_args() { return {{"instanceId", 1}, {"failurePath", "mods/missing.jar"}}; }

  // The instances the page lists now (a load syncs them from disk).
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    Answer config = launcher_->run("get_config");
    if (config) {
      for (const auto& i : (*config)["instances"]) names.push_back(i["instance_name"]);
    }
    return names;
  }

  InProcessLauncher& launcher() { return *launcher_; }
  fs::path dir() const { return launcher_->root() / ".modpacks/Pack/One"; }
  fs::path zip() const { return tmp_ / "pack-2.zip"; }

 private:
  vornic::fakes::ScopedTempDir tmp_;
  FakeHttpServer server_;
  std::vector<std::shared_ptr<ResponseHold>> holds_;
  std::unique_ptr<InProcessLauncher> launcher_;
};

struct Operation {
  std::string name;
  std::string command;
  std::function<nlohmann::ordered_json(const DeleteWorld&)> args;
  std::string held_path;                    // the route that holds the operation inside the instance
  std::string event_stage;                  // else: the progress event sent while it holds the instance
  std::function<void(DeleteWorld&)> check;  // what the finished operation left in the instance
  // It names the instance by its folder, not by its record: after a delete it updates an instance
  // that has no folder yet, which makes a new one.
  bool by_folder_name = false;
};

std::vector<Operation> operations() {
  return {
      {"a pack update", "download_modpack", [](const DeleteWorld& w) { return w.update_args(); }, "/pack-2.zip", "",
       [](DeleteWorld& w) { EXPECT_EQ(read_file(w.dir() / "mods/pack-mod-2.jar"), "mod 2"); }, true},
      {"a DLC install", "install_instance_dlc", [](const DeleteWorld& w) { return w.dlc_args(); }, "/files/extra.zip",
       "", [](DeleteWorld& w) { EXPECT_EQ(read_file(w.dir() / "mods/extra.jar"), "jar"); }},
      {"a repair", "redownload_instance_failure_command", [](const DeleteWorld&) { return DeleteWorld::repair_args(); },
       "/files/missing.jar", "",
       [](DeleteWorld& w) { EXPECT_EQ(read_file(w.dir() / "mods/missing.jar"), "the missing mod"); }},
      {"a ZIP import", "import_zip", [](const DeleteWorld& w) { return w.import_args(); }, "", "extracting",
       [](DeleteWorld& w) { EXPECT_EQ(read_file(w.dir() / "config/pack.cfg"), "pack config 2"); }, true},
  };
}

TEST(InstanceDeleteRaces, ADeleteWhileAnOperationHoldsTheInstanceIsRefused) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    DeleteWorld w;
    std::shared_ptr<ResponseHold> held = op.held_path.empty() ? nullptr : w.hold(op.held_path);
    // Without a route to hold, the delete is asked from the page's listener of the operation's
    // event, which the operation sends while it holds the instance.
    std::promise<Answer> during;
    ListenerId listener = 0;
    if (!held) {
      auto armed = std::make_shared<std::atomic<bool>>(true);
      listener = w.launcher().app().listen(
          "modpack-download-progress", [&, armed](std::string_view, const nlohmann::ordered_json& p) {
            if (p["stage"] == op.event_stage && armed->exchange(false)) {
              during.set_value(w.launcher().run("delete_instance_command", kDelete));
            }
          });
    }
    auto operation = w.launcher().call(op.command, op.args(w));
    if (held) {
      ASSERT_TRUE(held->wait_for_arrivals()) << w.launcher().timeline().dump();
      during.set_value(w.launcher().run("delete_instance_command", kDelete));
      held->release();
    }
    Answer deleted = during.get_future().get();
    Answer done = operation.get();
    if (listener) w.launcher().app().unlisten(listener);

    ASSERT_FALSE(deleted) << "the delete went on while " << op.name << " held the instance";
    EXPECT_EQ(deleted.error(), kBusyInstance);
    ASSERT_TRUE(done) << done.error() << "\n" << w.launcher().timeline().dump();
    op.check(w);
    EXPECT_EQ(read_file(w.dir() / "options.txt"), "the player's options");
    EXPECT_EQ(w.listed(), std::vector<std::string>{"One"});

    // Once the operation is over the delete goes ahead, and nothing brings the instance back.
    Answer again = w.launcher().run("delete_instance_command", kDelete);
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(fs::exists(w.dir()));
    EXPECT_TRUE(w.listed().empty());
  }
}

// The operation that comes after a delete brings nothing of the deleted instance back: one that
// names it by its record fails without making the folder or the record again; an update that
// names it by its folder finds none and installs the pack into a new one, without the deleted
// instance's files.
TEST(InstanceDeleteRaces, AnOperationAfterTheDeleteBringsNothingBack) {
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    DeleteWorld w;
    Answer deleted = w.launcher().run("delete_instance_command", kDelete);
    ASSERT_TRUE(deleted) << deleted.error();
    ASSERT_FALSE(fs::exists(w.dir()));
    const std::size_t completed_before =
        w.launcher().timeline().count([](const Happening& h) { return is_pack_stage(h, "completed"); });

    Answer done = w.launcher().run(op.command, op.args(w));
    if (op.by_folder_name) {
      ASSERT_TRUE(done) << done.error();
      op.check(w);
      EXPECT_FALSE(fs::exists(w.dir() / "options.txt")) << "the deleted instance's files came back";
      EXPECT_FALSE(fs::exists(vornic::packs::failure_record_path(w.dir())));
      EXPECT_EQ(w.listed(), std::vector<std::string>{"One"});
      continue;
    }
    EXPECT_FALSE(done) << op.name << " reported success for a deleted instance";
    EXPECT_FALSE(fs::exists(w.dir())) << op.name << " made the deleted instance's folder again";
    EXPECT_TRUE(w.listed().empty());
    EXPECT_EQ(w.launcher().timeline().count([](const Happening& h) { return is_pack_stage(h, "completed"); }),
              completed_before);
  }
}

}  // namespace
}  // namespace quenvar
