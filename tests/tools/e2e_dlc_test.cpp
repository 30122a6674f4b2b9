// End-to-end: a DLC installed and listed through quenvar-invoke (the launcher's own composition
// root in a separate process), against a loopback web API and package host.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/sha.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// Wraps s in single quotes for the shell, turning each ' into '\'' (close, escaped quote, reopen),
// so a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// exit_code stays -1 when the process did not exit normally; out holds what the command wrote to
// standard output.
struct Invocation {
  int exit_code = -1;
  std::string out;
};

class E2eDlc : public ::testing::Test {
 protected:
  // The configuration holds one installed instance, id 1, whose modpack "g" is named "Pack", so
  // its files sit under .modpacks/Pack/One. Its options.txt holds the player's text, which the
  // test expects the DLC to replace and its removal to bring back.
  void SetUp() override {
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "home");
    write_file(dir_ / "root/config.json",
               R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,)"
               R"("animations_enabled":true},"java":{"jvm_path":"java","max_memory_mb":2048,"java_args":""},)"
               R"("accounts":[],"instances":[{"id":1,"name":"One","version":"v","game_version":"1.20.1",)"
               R"("instance_name":"One","modpack_id":"g","install_state":"installed"}],)"
               R"("modpacks":[{"id":"g","name":"Pack","icon":""}]})");
    write_file(dir_ / "root/.modpacks/Pack/One/libraries/a/lib.jar", "x");
    write_file(dir_ / "root/.modpacks/Pack/One/versions/1.20.1/1.20.1.jar", "x");
    write_file(dir_ / "root/.modpacks/Pack/One/options.txt", "the player's options");
    // The endpoints file sends launcher_api to the fake server's /api prefix, where the test
    // routes the DLC list.
    write_file(dir_ / "endpoints.json", nlohmann::json{{"launcher_api", api_.base_url() + "/api"}}.dump());
  }

  // Runs the command in a shell without QUENVAR_API_BASE_URL in its environment. Standard output
  // goes to out.txt, which is read back; standard error goes to err.txt, which the test reads
  // itself. Each call overwrites both files.
  Invocation invoke(const std::string& command, const std::string& args) {
    std::string line = "env -u QUENVAR_API_BASE_URL " + quoted(QUENVAR_INVOKE) + " --root " +
                       quoted((dir_ / "root").string()) + " --home " + quoted((dir_ / "home").string()) +
                       " --endpoints " + quoted((dir_ / "endpoints.json").string()) + " " + command + " " +
                       quoted(args) + " > " + quoted((dir_ / "out.txt").string()) + " 2> " +
                       quoted((dir_ / "err.txt").string());
    // std::system returns a wait status, so the exit code is taken only when WIFEXITED holds.
    int status = std::system(line.c_str());
    return Invocation{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir_ / "out.txt")};
  }

  vornic::fakes::ScopedTempDir dir_;
  FakeHttpServer api_;
};

TEST_F(E2eDlc, InstallListAndRemoveRestoreTheInstance) {
  // Besides metadata.json, the archive holds two files under ".minecraft/", which the test expects
  // in the instance folder itself.
  vornic::fakes::write_zip(dir_ / "extra.zip",
                           {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                            {".minecraft/options.txt", "dlc options"},
                            {".minecraft/mods/extra.jar", "jar"}});
  api_.route("/files/extra.zip", FakeResponse(200, read_file(dir_ / "extra.zip")));
  std::string url = api_.url("/files/extra.zip");
  // The listed entry carries the archive's SHA-256, computed from the same bytes the route serves.
  api_.route("/api/modpacks/local:Pack/dlcs/public",  // the loader names the local group so
             FakeResponse(200, vornic::fakes::launcher_dlc_list(
                                   {{"extra", "Extra", "1.0", url,
                                     vornic::core::sha_hex(vornic::core::DigestKind::Sha256, read_file(dir_ / "extra.zip"))}})));

  Invocation installed = invoke("install_instance_dlc",
                         nlohmann::json{{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", url}}.dump());
  ASSERT_EQ(installed.exit_code, 0) << installed.out << read_file(dir_ / "err.txt");
  // Two files are counted: the ".minecraft/" entries, not metadata.json.
  EXPECT_EQ(nlohmann::json::parse(installed.out)["extracted_files"], 2);
  // Progress events are written to standard error, not standard output.
  EXPECT_NE(read_file(dir_ / "err.txt").find("modpack-download-progress"), std::string::npos);
  fs::path instance = dir_ / "root/.modpacks/Pack/One";
  EXPECT_EQ(read_file(instance / "options.txt"), "dlc options");

  Invocation listed = invoke("list_instance_dlcs_command", R"({"instanceId":1})");
  std::string asked;
  // The request paths the server saw are collected only to explain a failed listing.
  for (const auto& r : api_.requests()) asked += r.path + " ";
  ASSERT_EQ(listed.exit_code, 0) << listed.out << asked;
  auto items = nlohmann::json::parse(listed.out);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["state"], "installed");

  Invocation removed = invoke("remove_instance_dlc", R"({"instanceId":1,"dlcId":"extra"})");
  ASSERT_EQ(removed.exit_code, 0) << removed.out;
  EXPECT_EQ(read_file(instance / "options.txt"), "the player's options");
  // Removal both restores the overwritten file and deletes the file the DLC added.
  EXPECT_FALSE(fs::exists(instance / "mods/extra.jar"));

  // In JSON "a\\b" is the id a\b, whose backslash makes it invalid. The command exits with 1, and
  // the first line of its output is the message.
  Invocation refused = invoke("remove_instance_dlc", R"({"instanceId":1,"dlcId":"a\\b"})");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out.substr(0, refused.out.find('\n')), "DLC ID 无效: a\\b");
}

}  // namespace
}  // namespace quenvar
