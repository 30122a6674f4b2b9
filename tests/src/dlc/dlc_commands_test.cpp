/*
 * Tests the DLC commands registered into a command table and run through run_command against a
 * fake HTTP server on loopback. DlcApiCandidates checks which API bases are tried. The DlcCommands
 * fixture writes a configuration with one instance in group "g", makes that instance folder
 * complete, points the launcher API at the fake server and registers the commands. Its helpers
 * build zip packages that start with a metadata.json, serve them, and record each one's SHA-256 so
 * that listed offers carry matching hashes. The tests then check returned JSON, files in the
 * instance folder, progress messages, lock behaviour and recovery from an interrupted update.
 */
#include "src/dlc/dlc_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>

#include "src/bridge/dispatcher.h"
#include "src/config/config_store.h"
#include "src/dlc/register_commands.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/held_clock.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"
#include "tests/src/config/config_test_env.h"
#include "vornic-core/sha.h"
#include "vornic-packs/dlc/dlc_list.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/pack_clients.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
namespace json = vornic::core::json;
using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;
using vornic::fakes::FakeHttpServer;
using vornic::fakes::FakeResponse;

// Per the table, an environment base passes unchanged, surrounding spaces included. It passes if
// it is https without credentials, or plain http to 127.0.0.1. Otherwise it is dropped. The
// built-in base always follows, and development mode adds a localhost base after it.
TEST(DlcApiCandidates, TheEnvironmentBaseMustPassTheRequestPolicy) {
  struct Case {
    std::optional<std::string> environment;
    bool development;
    std::vector<std::string> candidates;
  };
  const std::string builtin = "https://api.example.invalid/api";
  std::vector<Case> cases = {
      {" https://own.invalid/api/ ", false, {" https://own.invalid/api/ ", builtin}},
      {"http://127.0.0.1:9/api", false, {"http://127.0.0.1:9/api", builtin}},
      {"http://plain.invalid/api", false, {builtin}},
      {"https://user:pw@own.invalid/api", false, {builtin}},
      {"not a url", false, {builtin}},
      {std::nullopt, true, {builtin, "http://localhost:4000"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlc::dlc_api_candidates(c.environment, builtin, c.development), c.candidates)
        << c.environment.value_or("(unset)");
  }
}

// A launcher with one instance (id 1, group "g") and a web API on loopback.
class DlcCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStderr();  // the configuration loader's log lines
    ::unsetenv("QUENVAR_API_BASE_URL");
    // The instance "One" belongs to modpack "g", named "Pack"; instance_dir() builds its folder
    // from these names as store/Pack/One.
    LauncherSandbox::write(
        sandbox_.config_file(),
        config_text(R"([{"id":1,"name":"One","version":"v","game_version":"1.20.1","instance_name":"One",)"
                    R"("modpack_id":"g","install_state":"installed"}])",
                    R"([{"id":"g","name":"Pack","icon":""}])"));
    LauncherSandbox::make_complete_instance(instance_dir());
    // The "/api" suffix makes list_offers' route "/api/modpacks/g/dlcs/public" the one the list
    // command reaches.
    services_.endpoints.launcher_api = api_.base_url() + "/api";
    auto registered = dlc::register_commands(table_, services_);
    ASSERT_TRUE(registered) << registered.error();
    // Keeps only each progress payload's "message". The mutex matters because
    // TheListAnswersWhileAnotherHoldsTheInstance runs a command on another thread.
    app_.listen("modpack-download-progress", [this](std::string_view, const nlohmann::ordered_json& p) {
      std::lock_guard lock(events_mutex_);
      event_messages_.push_back(p["message"]);
    });
  }
  // Ends the capture started in SetUp; the log text is discarded.
  void TearDown() override { ::testing::internal::GetCapturedStderr(); }

  fs::path instance_dir() const { return sandbox_.store() / "Pack" / "One"; }

  // Parses the argument text into CommandArgs, finds the command by name (it must be registered,
  // since the result is dereferenced), runs it, and parses its text answer as JSON. A refusal
  // passes through as its error text.
  tl::expected<nlohmann::json, std::string> call(const std::string& name, std::string_view args) {
    CommandCall c{name, CommandArgs::from_json(*json::parse(args)), nullptr};
    auto r = run_command(*table_.find(name), app_, c);
    if (!r) return tl::unexpected(r.error());
    return nlohmann::json::parse(*r);
  }
  // Prepends a metadata.json with id "extra", name "Extra" and the given version. It then writes
  // the zip under the sandbox base, serves its bytes at /files/<name>, and stores their SHA-256
  // under the returned address.
  std::string serve_package(const std::string& name, const std::string& version,
                            std::vector<vornic::fakes::ZipEntry> files) {
    files.insert(files.begin(), {"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":")" +
                                                      version + "\"}"});
    fs::path zip = sandbox_.base() / name;
    vornic::fakes::write_zip(zip, files);
    const std::string bytes = LauncherSandbox::read(zip);
    api_.route("/files/" + name, FakeResponse(200, bytes));
    const std::string url = api_.url("/files/" + name);
    package_sha256_[url] = vornic::core::sha_hex(vornic::core::DigestKind::Sha256, bytes);
    return url;
  }
  // Replaces the public DLC list for group "g" with a single offer of "extra". The offer's hash
  // comes from package_sha256_, so the url should first be served through serve_package.
  void list_offers(const std::string& version, const std::string& url) {
    api_.route("/api/modpacks/g/dlcs/public",
               FakeResponse(200, vornic::fakes::launcher_dlc_list({{"extra", "Extra", version, url, package_sha256_[url]}})));
  }
  std::map<std::string, std::string> package_sha256_;  // by package address
  // Returns the state of the first listed entry, or "" after recording a failure when the list is
  // refused.
  std::string state_of_extra() {
    auto listed = call("list_instance_dlcs_command", R"({"instanceId":1})");
    EXPECT_TRUE(listed) << listed.error();
    return listed ? (*listed)[0]["state"].get<std::string>() : "";
  }

  // Declaration order matters: the sandbox sets HOME, the XDG variables and the executable path
  // before config_ is built on its root.
  LauncherSandbox sandbox_;
  FakeHttpServer api_;
  vornic::core::HttpClient http_{vornic::packs::dlc_list_client_settings()};
  vornic::core::HttpClient archives_{vornic::packs::pack_archive_client_settings()};
  vornic::fakes::FakeProcessLauncher processes_;
  vornic::fakes::HeldClock clock_;
  vornic::java::JavaPathCache java_paths_;
  vornic::platform::PathLocks locks_;
  ConfigStore config_{sandbox_.root()};
  // Services is filled by position and refers to http_, archives_, processes_, clock_,
  // java_paths_, locks_ and config_, so it must stay declared after them.
  Services services_{{}, http_, http_, processes_, clock_, java_paths_, {}, [](std::string_view) {}, [](std::string_view) {},
                     nullptr, nullptr, nullptr, locks_, nullptr, http_, archives_, config_,
                     http_, http_, http_, http_, http_, http_, nullptr, 1, nullptr};
  CommandTable table_;
  AppHandle app_;
  std::mutex events_mutex_;
  std::vector<std::string> event_messages_;
};

TEST_F(DlcCommands, InstallUpdateDisableAndRemoveThroughTheTable) {
  std::string v1 = serve_package("v1.zip", "1.0", {{".minecraft/mods/a.jar", "a1"}, {".minecraft/mods/b.jar", "b1"}});
  list_offers("1.0", v1);
  EXPECT_EQ(state_of_extra(), "not_installed");

  // A sha256 of only spaces is given; the install is still expected to succeed.
  auto installed = call("install_instance_dlc",
                        R"({"instanceId":1,"dlcId":"extra","downloadUrl":")" + v1 + R"(","sha256":"  "})");
  ASSERT_TRUE(installed) << installed.error();
  // Two files come from the archive. Its ".minecraft/" prefix is dropped on extraction, so
  // ".minecraft/mods/a.jar" lands at mods/a.jar.
  EXPECT_EQ((*installed)["extracted_files"], 2);
  EXPECT_EQ((*installed)["instance_name"], "One");
  EXPECT_EQ((*installed)["game_version"], "1.20.1");
  EXPECT_FALSE(installed->contains("partial_failures"));
  EXPECT_EQ(LauncherSandbox::read(instance_dir() / "mods/a.jar"), "a1");
  {
    std::lock_guard lock(events_mutex_);
    ASSERT_FALSE(event_messages_.empty());
    // The first progress message must be the download-start text, so the listener must already be
    // attached when the install begins.
    EXPECT_EQ(event_messages_.front(), "开始下载DLC 文件");
  }
  EXPECT_EQ(state_of_extra(), "installed");

  std::string v2 = serve_package("v2.zip", "2.0", {{".minecraft/mods/b.jar", "b2"}, {".minecraft/mods/c.jar", "c2"}});
  list_offers("2.0", v2);
  // With 1.0 installed and 2.0 offered, the state changes without any command being run.
  EXPECT_EQ(state_of_extra(), "update_available");
  auto updated = call("update_instance_dlc", R"({"instanceId":1,"dlcId":"extra","downloadUrl":")" + v2 + "\"}");
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_FALSE(fs::exists(instance_dir() / "mods/a.jar"));
  EXPECT_EQ(LauncherSandbox::read(instance_dir() / "mods/c.jar"), "c2");
  EXPECT_EQ(state_of_extra(), "installed");

  auto off = call("set_instance_dlc_enabled", R"({"instanceId":1,"dlcId":"extra","enabled":false})");
  ASSERT_TRUE(off) << off.error();
  // Disabling reports v2's two files.
  EXPECT_EQ((*off)["extracted_files"], 2);
  EXPECT_EQ(state_of_extra(), "disabled");

  auto removed = call("remove_instance_dlc", R"({"instanceId":1,"dlcId":"extra"})");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(state_of_extra(), "not_installed");
  // Removal also deletes the DLC's own record folder under .quenvar/dlc.
  EXPECT_FALSE(fs::exists(instance_dir() / ".quenvar/dlc/extra"));
}

// The list only reads the state files: it answers while an install, update or launch holds the
// instance, through the same lock table the commands use.
TEST_F(DlcCommands, TheListAnswersWhileAnotherHoldsTheInstance) {
  std::string v1 = serve_package("v1.zip", "1.0", {{".minecraft/mods/a.jar", "a1"}});
  list_offers("1.0", v1);
  ASSERT_TRUE(call("install_instance_dlc", R"({"instanceId":1,"dlcId":"extra","downloadUrl":")" + v1 + "\"}"));

  // Takes the instance's lock from the same table the commands use, on the test thread.
  auto held = services_.instance_locks.lock(instance_dir());
  auto listed = std::async(std::launch::async, [this] { return call("list_instance_dlcs_command", R"({"instanceId":1})"); });
  // A list that waits for the holder never answers while the lock is held, however long the wait;
  // one that does not answers from loopback in a small part of this bound, which only keeps the
  // failure quick.
  const bool answered = listed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Unlocked before get(), so a list that does wait on the lock can still finish and the test
  // reports the failure instead of hanging.
  held.unlock();
  auto r = listed.get();
  ASSERT_TRUE(answered) << "the list waited for the instance's lock";
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0]["state"], "installed");
}

// Every file below `dir` with its content.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Keys are generic relative paths such as "mods/a.jar". Only regular files count, so empty
    // folders left behind do not affect comparisons.
    if (entry.is_regular_file()) out[entry.path().lexically_relative(dir).generic_string()] = LauncherSandbox::read(entry.path());
  }
  return out;
}

// An update killed part-way (its files half written, its record left in the DLC's folder): the
// list only reads and shows the installed version, and the next change through the table undoes
// the update first, so the removal leaves the instance as before the install.
TEST_F(DlcCommands, AKilledUpdateIsUndoneByTheNextCommandAndTheListOnlyReads) {
  // The player's own options.txt exists before the install, so returning to before_install means
  // it must come back with its text.
  LauncherSandbox::write(instance_dir() / "options.txt", "player's options");
  const auto before_install = files_below(instance_dir());
  std::string v1 = serve_package("v1.zip", "1.0", {{".minecraft/options.txt", "dlc options 1"}});
  // v2 overwrites options.txt and adds two files that v1 never had.
  std::string v2 = serve_package("v2.zip", "2.0", {{".minecraft/options.txt", "dlc options 2"},
                                                   {".minecraft/config/dlc.cfg", "dlc cfg 2"},
                                                   {".minecraft/mods/dlc.jar", "dlc jar 2"}});
  list_offers("1.0", v1);
  ASSERT_TRUE(call("install_instance_dlc", R"({"instanceId":1,"dlcId":"extra","downloadUrl":")" + v1 + "\"}"));

  struct Silent final : vornic::packs::ProgressSink {
    tl::expected<void, std::string> emit(const vornic::packs::DownloadProgressPayload&) override { return {}; }
  } events;
  vornic::packs::DlcChangeFaults killed;
  // Killed at the first step after the options are written.
  killed.proceed = [this](std::size_t) {
    return !fs::exists(instance_dir() / "options.txt") ||
           LauncherSandbox::read(instance_dir() / "options.txt") != "dlc options 2";
  };
  // Calls the library install directly with a silent sink, because only this call takes the fault
  // hook.
  auto update = vornic::packs::install_dlc_package(archives_, events, {instance_dir(), "One", "g", "1.20.1"},
                                                   {"extra", v2, std::nullopt, true, 1}, {}, killed);
  ASSERT_FALSE(update);
  // Checks the test itself: if the hook stopped the update before writing options.txt, the rest
  // proves nothing.
  ASSERT_EQ(LauncherSandbox::read(instance_dir() / "options.txt"), "dlc options 2") << "the kill came too early";
  const auto left = files_below(instance_dir());

  // The list still reports the installed state from v1's record, while the half-written v2 files
  // stay on disk.
  EXPECT_EQ(state_of_extra(), "installed");
  EXPECT_EQ(files_below(instance_dir()), left) << "the list only reads";
  auto removed = call("remove_instance_dlc", R"({"instanceId":1,"dlcId":"extra"})");
  ASSERT_TRUE(removed) << removed.error();
  // One file, matching v1's package, so the removal first undid the interrupted update and then
  // removed v1.
  EXPECT_EQ((*removed)["extracted_files"], 1);
  EXPECT_EQ(files_below(instance_dir()), before_install);
}

TEST_F(DlcCommands, RefusalsNameTheProblem) {
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  // Errors are compared by prefix. Removing "extra" when it was never installed fails while
  // reading its state, and the reason follows the prefix. A plain-http download to a host other
  // than localhost is refused.
  std::vector<Case> cases = {
      {"install_instance_dlc", R"({"instanceId":1,"dlcId":"a/b","downloadUrl":"http://127.0.0.1:1/x"})",
       "DLC ID 无效: a/b"},
      {"remove_instance_dlc", R"({"instanceId":1,"dlcId":".."})", "DLC ID 无效: .."},
      {"set_instance_dlc_enabled", R"({"instanceId":9,"dlcId":"extra","enabled":true})", "实例 ID 9 不存在"},
      {"list_instance_dlcs_command", R"({"instanceId":9})", "实例 ID 9 不存在"},
      {"remove_instance_dlc", R"({"instanceId":1,"dlcId":"extra"})", "读取 DLC 状态失败 "},
      {"install_instance_dlc", R"({"instanceId":1,"dlcId":"extra","downloadUrl":"http://files.invalid/x.zip"})",
       "Plain HTTP downloads are only allowed for localhost"},
  };
  for (const Case& c : cases) {
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r) << c.command << c.args;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
  // The refused "a/b" id must not have created any folder for it.
  EXPECT_FALSE(fs::exists(instance_dir() / ".quenvar/dlc/a"));
}

TEST_F(DlcCommands, TheEnvironmentBaseIsAskedFirst) {
  FakeHttpServer own("127.0.0.2");
  own.route("/api/modpacks/g/dlcs/public", FakeResponse(200, R"([{"id":"from-env"}])"));
  // The base keeps its spaces and trailing slash, and it is still used.
  services_.environment.dlc_api_base = " " + own.base_url() + "/api/ ";
  auto listed = call("list_instance_dlcs_command", R"({"instanceId":1})");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["id"], "from-env");
  // The fixture's API gets no request at all: an environment base that answers is not followed by
  // the built-in one.
  EXPECT_EQ(api_.request_count("/api/modpacks/g/dlcs/public"), 0u);
}

}  // namespace
}  // namespace quenvar
