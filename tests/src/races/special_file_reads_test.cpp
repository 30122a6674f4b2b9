// A pipe, a socket or a link to a pipe where a command reads a file it does not own outright (an
// instance's files and records, the settings, another launcher's files): the command answers at
// once, passing the place over as it would a missing file or refusing it by its path, and holds
// nothing after, so the next command goes through. A pipe opened to be read waits for a writer
// that never comes, with the instance's lock held.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/src/races/in_process_launcher.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;

// One installed instance "One" (group "Pack", id 1), the pack's next version as a ".mrpack" on
// disk, a DLC package on loopback, and a Prism root with one instance.
class ReadsWorld {
 public:
  ReadsWorld() {
    ::unsetenv("QUENVAR_API_BASE_URL");
    vornic::core::ServiceEndpoints endpoints;
    endpoints.launcher_api = server_.base_url() + "/api";
    launcher_ = std::make_unique<InProcessLauncher>(endpoints);
    write_file(settings(), fmt::format(
                               R"({{"launcher":{{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,)"
                               R"("animations_enabled":true,"prism_root_dir":"{}"}},)"
                               R"("java":{{"jvm_path":"java","max_memory_mb":2048,"java_args":""}},)"
                               R"("accounts":[],"instances":[{{"id":1,"name":"One","version":"1","game_version":"1.20.1",)"
                               R"("instance_name":"One","modpack_id":"g","install_state":"installed"}}],)"
                               R"("modpacks":[{{"id":"g","name":"Pack","icon":""}}]}})",
                               prism().string()));
    write_file(dir() / "libraries/a/lib.jar", "x");
    write_file(dir() / "versions/1.20.1/1.20.1.jar", "x");
    write_file(dir() / "options.txt", "the player's options");
    write_file(prism() / "instances/P/instance.cfg", "name=Prism one\n");
    write_file(prism() / "instances/P/mmc-pack.json", R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})");
    write_zip(mrpack(), {{"modrinth.index.json",
                          R"({"formatVersion":1,"game":"minecraft","versionId":"2","name":"Pack",)"
                          R"("dependencies":{"minecraft":"1.20.1","fabric-loader":"0.15.0"},"files":[]})"},
                         {"overrides/config/pack.cfg", "pack config 2"}});
    write_zip(tmp_ / "extra.zip", {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                                   {".minecraft/mods/extra.jar", "jar"}});
    server_.route("/files/extra.zip", FakeResponse(200, read_file(tmp_ / "extra.zip")));
  }
  ~ReadsWorld() { launcher_.reset(); }

  nlohmann::ordered_json update_args() const {
    return {{"zipPath", mrpack().string()}, {"modpackId", "g"}, {"modpackName", "Pack"}, {"versionId", "2"},
            {"instanceName", "One"},        {"updateExisting", true}};
  }
  nlohmann::ordered_json dlc_args() const {
    return {{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", server_.url("/files/extra.zip")}};
  }

  InProcessLauncher& launcher() { return *launcher_; }
  fs::path root() const { return launcher_->root(); }
  fs::path settings() const { return root() / "config.json"; }
  fs::path dir() const { return launcher_->root() / ".modpacks/Pack/One"; }
  fs::path prism() const { return tmp_ / "prism"; }
  fs::path mrpack() const { return tmp_ / "pack-2.mrpack"; }
  fs::path scratch() const { return tmp_.path(); }

 private:
  ScopedTempDir tmp_;
  FakeHttpServer server_;
  std::unique_ptr<InProcessLauncher> launcher_;
};

enum class Command { Update, Settings, Failures, DlcEnable, DlcInstall };

struct Call {
  std::string name;
  nlohmann::ordered_json args;
};

Call call_of(Command command, const ReadsWorld& w) {
  switch (command) {
    case Command::Update: return {"import_zip", w.update_args()};
    case Command::Settings: return {"get_config", nlohmann::ordered_json::object()};
    case Command::Failures: return {"get_instance_download_failures_command", {{"instanceId", 1}}};
    case Command::DlcEnable: return {"set_instance_dlc_enabled", {{"instanceId", 1}, {"dlcId", "extra"}, {"enabled", true}}};
    case Command::DlcInstall: return {"install_instance_dlc", w.dlc_args()};
  }
  return {};
}

// Where the special file stands.
enum class Under { Instance, Root, Prism };

struct Row {
  const char* reader;
  Under under;
  const char* place;   // relative to `under`
  Command command;     // a command that reaches the reader
  bool refused;        // else the place is passed over and the command succeeds
  void (*arrange)(const ReadsWorld& w) = nullptr;  // what else the instance holds
  bool rewritten = false;  // the command writes its own file in the place
};

fs::path base_of(const ReadsWorld& w, Under under) {
  switch (under) {
    case Under::Instance: return w.dir();
    case Under::Root: return w.root();
    case Under::Prism: return w.prism();
  }
  return {};
}

TEST(SpecialFileReads, EveryReaderAnswersAtOnceAndHoldsNothing) {
  const Row rows[] = {
      // The launch document's step and the loaders' folders both read the root's documents.
      {"the documents at the instance's root", Under::Instance, "extra.json", Command::Update, false},
      {"the placeholder beside a generated document", Under::Instance, "old.jar", Command::Update, false,
       [](const ReadsWorld& w) { write_file(w.dir() / "old.json", R"({"id":"old","launcherGenerated":true})"); }},
      {"the version documents of the settings", Under::Instance, "extra.json", Command::Settings, false},
      // The launcher's own record, written anew in its place as where it was missing.
      {"the install manifest", Under::Instance, ".quenvar-install-manifest.json", Command::Update, false, nullptr, true},
      {"the failure record", Under::Instance, ".quenvar-download-failures.json", Command::Failures, false},
      {"the update record", Under::Instance, ".quenvar-update-record", Command::Update, true},
      {"a DLC's state", Under::Instance, ".quenvar/dlc/extra/state.json", Command::DlcEnable, true},
      {"the DLCs' layer record", Under::Instance, ".quenvar/dlc-layers/layers.json", Command::DlcInstall, true},
      {"a DLC's unfinished change", Under::Instance, ".quenvar/dlc/extra/unfinished/record", Command::DlcInstall, true},
      {"the settings", Under::Root, "config.json", Command::Settings, true},
      {"a PCL2 version's document", Under::Root, ".minecraft/versions/V/V.json", Command::Settings, false,
       [](const ReadsWorld& w) { fs::create_directories(w.root() / ".minecraft/versions/V/PCL"); }},
      {"PCL2's settings", Under::Root, ".minecraft/PCL.ini", Command::Settings, false},
      {"a Prism instance's settings", Under::Prism, "instances/P/instance.cfg", Command::Settings, false},
      {"a Prism instance's components", Under::Prism, "instances/P/mmc-pack.json", Command::Settings, false},
  };
  const std::pair<const char*, char> kinds[] = {{"a pipe", 'p'}, {"a socket", 's'}, {"a link to a pipe", 'l'}};
  for (const Row& row : rows) {
    for (const auto& [kind_name, kind] : kinds) {
      SCOPED_TRACE(fmt::format("{}: {}", row.reader, kind_name));
      ReadsWorld w;
      // As at start-up: the page's first load writes the document in its full form.
      ASSERT_TRUE(w.launcher().config().load());
      if (row.arrange) row.arrange(w);
      const fs::path place = base_of(w, row.under) / row.place;
      std::error_code ec;
      fs::remove(place, ec);
      const fs::path pipe = kind == 'l' ? w.scratch() / "elsewhere" : place;
      if (!make_special_file(pipe, kind == 'l' ? 'p' : kind)) {
        std::cout << "[ SKIPPED  ] " << kind_name << ": " << std::strerror(errno) << "\n";
        continue;
      }
      if (kind == 'l') {
        fs::create_directories(place.parent_path());
        fs::create_symlink(pipe, place);
      }

      const Call call = call_of(row.command, w);
      auto answer = w.launcher().call(call.name, call.args);
      // A generous bound, never a timing: a command stuck in the pipe's open is let go by a writer.
      if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on the special file";
        // Each open the command makes is let go, however many it makes, to read or to write (a
        // write to the pipe then fails rather than ending the test).
        ::signal(SIGPIPE, SIG_IGN);
        while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
          for (const int mode : {O_WRONLY, O_RDONLY}) {
            if (const int fd = ::open(pipe.c_str(), mode | O_NONBLOCK); fd >= 0) ::close(fd);
          }
        }
      }
      Answer got = answer.get();
      if (row.refused) {
        ASSERT_FALSE(got) << "went through";
        EXPECT_NE(got.error().find(place.string()), std::string::npos) << got.error();
      } else {
        EXPECT_TRUE(got) << got.error();
      }
      if (!row.rewritten) {
        EXPECT_EQ(fs::symlink_status(place).type(), kind == 'l' ? fs::file_type::symlink : fs::symlink_status(pipe).type())
            << "the special file stays";
      }

      // Nothing is held: with the place cleared, the command that met it goes through.
      fs::remove(place, ec);
      if (row.command == Command::DlcEnable) fs::remove_all(w.dir() / ".quenvar/dlc/extra", ec);
      const Call next = call_of(row.command == Command::DlcEnable ? Command::DlcInstall : row.command, w);
      auto again = w.launcher().call(next.name, next.args);
      ASSERT_EQ(again.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the command is still held";
      Answer second = again.get();
      EXPECT_TRUE(second) << second.error();
    }
  }
}

}  // namespace
}  // namespace quenvar
