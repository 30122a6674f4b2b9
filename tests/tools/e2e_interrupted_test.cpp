// End-to-end: what an install or a repair ended part-way leaves, as the next command of the next
// launcher process finds it. A kill lands at a seam: the server holds the file's body after its
// first bytes, the test waits until the launcher's temporary file for it exists, then kills the
// process with SIGKILL. A full disk is a file size limit on the process.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/tools/invoke_runner.h"
#include "vornic-core/sha.h"

namespace {

namespace fs = std::filesystem;

using vornic::fakes::FakeResponse;
using vornic::fakes::RunResult;

// Far above any machine's need; it only ends a hang.
constexpr auto kPatience = std::chrono::minutes(2);

// Every temporary download file below `folder`.
std::vector<fs::path> temp_files_below(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.find(".download-") != std::string::npos && name.ends_with(".tmp")) found.push_back(it->path());
  }
  return found;
}

class E2eInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "root");
  }

  fs::path store() const { return dir_ / "root" / ".modpacks"; }

  std::vector<std::string> argv_of(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QUENVAR_INVOKE, "--home", (dir_ / "home").string(), "--root",
                                     (dir_ / "root").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (std::string& kv : vornic::fakes::current_environment()) {
      if (kv.rfind("XDG_", 0) == 0 || kv.rfind("HOME=", 0) == 0 || kv.rfind("DBUS_", 0) == 0) continue;
      env.push_back(std::move(kv));
    }
    return env;
  }

  RunResult invoke(const std::vector<std::string>& args) {
    return vornic::fakes::run_captured(argv_of(args), dir_.path(), environment());
  }

  // The command with writes past 64 KiB failing, as on a full disk.
  RunResult invoke_on_full_disk(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\""};
    for (std::string& a : argv_of(args)) argv.push_back(std::move(a));
    return vornic::fakes::run_captured(argv, dir_.path(), environment());
  }

  // Starts the command, waits until it writes a temporary file below `folder` and kills it there.
  void kill_while_writing(const std::vector<std::string>& args, const fs::path& folder) {
    pid_t pid = vornic::fakes::start_captured(argv_of(args), dir_ / "killed-out.txt", dir_ / "killed-err.txt",
                                              environment());
    ASSERT_GT(pid, 0);
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    bool writing = false;
    int status = 0;
    bool ended = false;
    while (!writing && std::chrono::steady_clock::now() < give_up) {
      writing = !temp_files_below(folder).empty();
      if (!writing) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (ended) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);  // reaped: its process id names no running process
    }
    ASSERT_TRUE(writing) << "the command ended or never wrote: " << vornic::fakes::read_file(dir_ / "killed-err.txt");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  // The instances get_config lists, each as "folder name|display name|state".
  std::vector<std::string> listed_instances() {
    RunResult loaded = invoke({"get_config"});
    EXPECT_EQ(loaded.exit_code, 0) << loaded.out;
    std::vector<std::string> listed;
    auto config = nlohmann::json::parse(vornic::fakes::last_line(loaded.out), nullptr, false);
    if (!config.is_object()) return listed;
    for (const auto& i : config["instances"]) {
      listed.push_back(i.value("instance_name", "") + "|" + i.value("name", "") + "|" + i.value("install_state", ""));
    }
    return listed;
  }

  // A pack archive that holds a complete instance.
  std::string complete_pack() {
    vornic::fakes::write_zip(dir_ / "complete.zip",
                             {{"libraries/a/lib.jar", "lib"}, {"versions/1.20.1/1.20.1.jar", "client"}});
    return vornic::fakes::read_file(dir_ / "complete.zip");
  }

  static nlohmann::json catalogue_install(const std::string& group, const std::string& instance, const std::string& url) {
    return {{"modpackId", group + "-id"}, {"modpackName", group}, {"versionId", "v1"}, {"versionLabel", "1.0"},
            {"instanceName", instance},  {"downloadUrl", url},   {"archiveType", "zip"}};
  }

  vornic::fakes::ScopedTempDir dir_;
};

// A first install of "Pack" that fails leaves the group folder with its metadata file: no
// instance is listed for it, and a later install named "Pack" in another group is listed.
TEST_F(E2eInterrupted, AFailedFirstInstallListsNoInstanceAndLeavesItsNameFree) {
  enum class End { NotFound, Killed, FullDisk };
  struct Case {
    const char* name;
    End end;
  } cases[] = {
      {"the archive answers 404", End::NotFound},
      {"the process is killed during the download", End::Killed},
      {"the disk is full", End::FullDisk},
  };
  vornic::fakes::FakeHttpServer server;
  server.route("/missing.zip", vornic::fakes::status_only(404));
  FakeResponse stalled(200, std::string(1 << 20, 'z'));
  stalled.stall_at = 4096;
  server.route("/stalled.zip", stalled);
  server.route("/large.zip", FakeResponse(200, std::string(1 << 20, 'z')));
  server.route("/complete.zip", FakeResponse(200, complete_pack()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "root");
    fs::create_directories(dir_ / "root");
    switch (c.end) {
      case End::NotFound: {
        RunResult r = invoke({"download_modpack", catalogue_install("Pack", "inst", server.url("/missing.zip")).dump()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(vornic::fakes::last_line(r.out), "下载请求失败，HTTP 状态码: 404 Not Found");
        break;
      }
      case End::Killed:
        kill_while_writing({"download_modpack", catalogue_install("Pack", "inst", server.url("/stalled.zip")).dump()},
                           store() / "Pack" / "inst");
        break;
      case End::FullDisk: {
        RunResult r = invoke_on_full_disk(
            {"download_modpack", catalogue_install("Pack", "inst", server.url("/large.zip")).dump()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(vornic::fakes::last_line(r.out).starts_with("写入下载文件失败: ")) << r.out;
        break;
      }
    }
    ASSERT_TRUE(fs::exists(store() / "Pack" / ".quenvar-modpack.json"));
    EXPECT_EQ(listed_instances(), std::vector<std::string>{});

    RunResult later = invoke({"download_modpack", catalogue_install("Other", "Pack", server.url("/complete.zip")).dump()});
    ASSERT_EQ(later.exit_code, 0) << later.out << later.err;
    EXPECT_EQ(listed_instances(), std::vector<std::string>{"Pack|Other|installed"});
  }
}

// An install killed during its download leaves a temporary file in the instance folder, and
// nothing the player could delete is listed: the retry with the same name installs. So does a
// first ".mrpack" install killed at a pack file, with its whole archive already in the folder.
TEST_F(E2eInterrupted, AnInstallKilledDuringItsDownloadCanBeRetried) {
  struct Case {
    const char* name;
    std::string command;
    std::string path;  // the archive's address on the server
    std::string group_folder;
    bool mrpack = false;  // killed at the pack's file "mods/a.jar", not at the archive
  } cases[] = {
      {"a link install", "download_url", "/link.zip", "_manual"},
      {"a catalogue install", "download_modpack", "/pack.zip", "Pack"},
      {"a catalogue .mrpack install, killed at a pack file", "download_modpack", "/pack.mrpack", "Pack", true},
  };
  vornic::fakes::FakeHttpServer server;
  const std::string pack = complete_pack();
  const std::string mod = "mod a";
  nlohmann::json index = {{"formatVersion", 1},
                          {"game", "minecraft"},
                          {"versionId", "1.0"},
                          {"name", "Pack"},
                          {"dependencies", {{"minecraft", "1.20.1"}}},
                          {"files", {{{"path", "mods/a.jar"},
                                      {"hashes", {{"sha512", vornic::core::sha_hex(vornic::core::DigestKind::Sha512, mod)}}},
                                      {"downloads", {server.url("/files/a.jar")}},
                                      {"fileSize", mod.size()}}}}};
  vornic::fakes::write_zip(dir_ / "pack.mrpack", {{"modrinth.index.json", index.dump()},
                                                  {"overrides/libraries/a/lib.jar", "lib"},
                                                  {"overrides/versions/1.20.1/1.20.1.jar", "client"}});
  const std::string mrpack = vornic::fakes::read_file(dir_ / "pack.mrpack");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "root");
    fs::create_directories(dir_ / "root");
    const std::string url = server.url(c.path);
    nlohmann::json args = c.command == "download_url" ? nlohmann::json{{"url", url}, {"instanceName", "inst"}}
                                                      : catalogue_install("Pack", "inst", url);
    if (c.mrpack) args["archiveType"] = "mrpack";
    const fs::path instance = store() / c.group_folder / "inst";
    FakeResponse stalled(200, c.mrpack ? mod : pack);
    stalled.stall_at = c.mrpack ? 2 : 16;
    if (c.mrpack) {
      server.route(c.path, FakeResponse(200, mrpack));
      server.route("/files/a.jar", stalled);
    } else {
      server.route(c.path, stalled);
    }
    kill_while_writing({c.command, args.dump()}, c.mrpack ? instance / "mods" : instance);
    ASSERT_FALSE(temp_files_below(instance).empty());

    if (c.mrpack) {
      server.route("/files/a.jar", FakeResponse(200, mod));
    } else {
      server.route(c.path, FakeResponse(200, pack));
    }
    RunResult retried = invoke({c.command, args.dump()});
    ASSERT_EQ(retried.exit_code, 0) << retried.out << retried.err;
    EXPECT_EQ(vornic::fakes::read_file(instance / "libraries" / "a" / "lib.jar"), "lib");
    EXPECT_EQ(temp_files_below(instance), std::vector<fs::path>{});
    std::vector<std::string> archives;
    for (const auto& e : fs::directory_iterator(instance)) {
      std::string name = e.path().filename().string();
      if (name.ends_with(".zip") || name.ends_with(".mrpack")) archives.push_back(name);
    }
    EXPECT_EQ(archives, std::vector<std::string>{}) << "a pack's archive stayed in the instance";
    auto listed = listed_instances();
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const std::string& i) { return i.starts_with("inst|"); }), 1)
        << ::testing::PrintToString(listed);
  }
}

// A repair of a failed pack file killed during its download leaves its temporary file beside
// the file; the next repair that completes leaves none.
TEST_F(E2eInterrupted, ARepairAfterAKilledOneLeavesNoTemporaryFile) {
  vornic::fakes::FakeHttpServer server;
  const std::string a = "mod a", b = std::string(64 * 1024, 'b');
  auto entry = [&](const std::string& path, const std::string& body, const std::string& address) {
    return nlohmann::json{{"path", path},
                          {"hashes", {{"sha512", vornic::core::sha_hex(vornic::core::DigestKind::Sha512, body)}}},
                          {"downloads", {server.url(address)}},
                          {"fileSize", body.size()}};
  };
  nlohmann::json index = {{"formatVersion", 1},
                          {"game", "minecraft"},
                          {"versionId", "1.0"},
                          {"name", "Pack"},
                          {"dependencies", {{"minecraft", "1.20.1"}}},
                          {"files", {entry("mods/a.jar", a, "/files/a.jar"), entry("mods/b.jar", b, "/files/b.jar")}}};
  vornic::fakes::write_zip(dir_ / "pack.mrpack", {{"modrinth.index.json", index.dump()}});
  server.route("/pack.mrpack", FakeResponse(200, vornic::fakes::read_file(dir_ / "pack.mrpack")));
  server.route("/files/a.jar", FakeResponse(200, a));
  server.route("/files/b.jar", vornic::fakes::status_only(404));
  nlohmann::json install = catalogue_install("Pack", "inst", server.url("/pack.mrpack"));
  install["archiveType"] = "mrpack";
  RunResult installed = invoke({"download_modpack", install.dump()});
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  const fs::path instance = store() / "Pack" / "inst";
  ASSERT_FALSE(fs::exists(instance / "mods" / "b.jar"));

  RunResult loaded = invoke({"get_config"});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.out;
  auto config = nlohmann::json::parse(vornic::fakes::last_line(loaded.out));
  ASSERT_EQ(config["instances"].size(), 1u) << config.dump();
  const nlohmann::json repair = {{"instanceId", config["instances"][0]["id"]}, {"failurePath", "mods/b.jar"}};

  FakeResponse stalled(200, b);
  stalled.stall_at = 16;
  server.route("/files/b.jar", stalled);
  kill_while_writing({"redownload_instance_failure_command", repair.dump()}, instance / "mods");

  server.route("/files/b.jar", FakeResponse(200, b));
  RunResult repaired = invoke({"redownload_instance_failure_command", repair.dump()});
  ASSERT_EQ(repaired.exit_code, 0) << repaired.out << repaired.err;
  EXPECT_EQ(vornic::fakes::read_file(instance / "mods" / "b.jar"), b);
  EXPECT_EQ(temp_files_below(instance), std::vector<fs::path>{});
}

}  // namespace
