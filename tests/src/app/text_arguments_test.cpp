// The command argument table: every command with text arguments, given a 1 MB value in each of
// them in turn and then in all at once. Whatever it answers quotes at most the first kibibyte of
// a value, so a huge argument never makes a huge error or message; a result may still carry the
// value back whole as a field of its own (the name of an account, the version of an install).
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/app/composition.h"
#include "src/bridge/command_table.h"
#include "src/bridge/dispatcher.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/test_home.h"
#include "tests/src/bridge/test_services.h"
#include "vornic-core/utf8.h"
#include "vornic-packs/failure_record.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
namespace json = vornic::core::json;
using ordered_json = nlohmann::ordered_json;

// A little over 1 MB of a three-byte character after one ASCII letter, so a cut at 1024 bytes
// falls inside a character.
std::string huge_text() {
  std::string text = "a";
  while (text.size() < (1u << 20)) text += "长";
  return text;
}

// A text that quotes values: a kibibyte of each, and the words around them.
constexpr std::size_t kTextBound = 4 * 1024;

// One command, the arguments it takes when every value is an ordinary one, and its text
// arguments, which the test makes huge (a key may be absent from `args`; a path such as
// "config/java/java_args" is a text inside an argument). In `args`, "@server" stands for the
// loopback server's address and "@tmp" for the test's folder.
struct Row {
  std::string_view command;
  ordered_json args;
  std::vector<std::string> texts;
};

// The commands whose arguments hold no text: numbers, flags, or nothing.
constexpr std::string_view kWithoutText[] = {
    "get_config", "reset_config_command", "get_local_modpacks_command", "get_instance_path",
    "open_instance_folder", "delete_instance_command", "fetch_announcements", "fetch_version_info",
    "check_launcher_update", "login_microsoft", "cancel_microsoft_login", "get_accounts", "choose_zip_file",
    "choose_repair_file", "get_instance_download_failures_command", "clear_instance_partial_failure_command",
    "discard_partial_instance_command", "list_instance_dlcs_command", "launch_game", "cancel_launch_command",
    "cleanup_error_instances_command", "get_java_versions",
};

ordered_json config_document() {
  return ordered_json::parse(
      R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,)"
      R"("animations_enabled":true,"skin":"default"},"java":{"jvm_path":"java","max_memory_mb":2048,"java_args":""},)"
      R"("accounts":[{"id":"a","username":"Alex","account_type":"offline"}],)"
      R"("instances":[{"id":1,"name":"Pack","version":"v","game_version":"1.20.1","instance_name":"One",)"
      R"("modpack_id":"g","install_state":"installed"}],"modpacks":[{"id":"g","name":"Pack","icon":""}],)"
      R"("selected_account":{"type":"offline"}})");
}

// A launcher with one installed instance "One" that has a failed pack file and the DLC "extra",
// a ZIP and a file to repair with on disk, and a loopback server for every service and download.
class World {
 public:
  World() {
    vornic::fakes::use_home(tmp_ / "home");
    vornic::core::ServiceEndpoints& e = t_.services.endpoints;
    for (std::string* base : {&e.version_manifest, &e.asset_objects, &e.libraries, &e.maven_central, &e.fabric_meta,
                              &e.fabric_maven, &e.quilt_meta, &e.neoforge_maven, &e.forge_maven, &e.adoptium_api,
                              &e.azul_api, &e.foojay_api, &e.graalvm_download, &e.microsoft_login, &e.xbox_user_auth,
                              &e.xbox_xsts, &e.minecraft_services, &e.curseforge_api, &e.curseforge_cdn,
                              &e.launcher_api}) {
      *base = server_.base_url();
    }
    t_.services.environment.dlc_api_base = server_.base_url();
    serve_zip("/pack.zip", {{"mods/a.jar", "a"}});
    serve_zip("/core.zip", {{"libraries/core.txt", "core"}});
    serve_zip("/extra.zip", {{"metadata.json", R"({"format_version":1,"id":"extra","name":"Extra","version":"1.0"})"},
                             {".minecraft/mods/extra.jar", "jar"}});
    server_.route("/doc.json", vornic::fakes::FakeResponse(200, R"({"a":1})"));

    const fs::path root = t_.root.path();
    std::ofstream(root / "config.json") << config_document().dump();
    const fs::path one = root / ".modpacks" / "Pack" / "One";
    fs::create_directories(one / "mods");
    vornic::packs::DownloadFailureMarker marker;
    marker.modpack_id = "g";
    marker.instance_name = "One";
    marker.version_id = "1";
    marker.failures.push_back(vornic::packs::DownloadFailureRecord{
        "mods/missing.jar", "missing.jar", {server_.url("/missing.jar")}, std::string(128, '0'), std::nullopt, 3, "boom"});
    EXPECT_TRUE(vornic::packs::write_failure_record(one, marker));
    std::ofstream(tmp_ / "picked.jar") << "abc";
    vornic::fakes::write_zip(tmp_ / "pack.zip", {{"mods/b.jar", "b"}});

    auto made = launcher_command_table(t_.services);
    EXPECT_TRUE(made) << made.error();
    if (made) table_ = std::move(*made);
    auto dlc = run("install_instance_dlc", {{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", "@server/extra.zip"}});
    EXPECT_TRUE(dlc) << dlc.error();
  }

  tl::expected<std::string, std::string> run(std::string_view command, ordered_json args) {
    place(args);
    AppHandle app;
    return run_command(*table_->find(command), app,
                       CommandCall{std::string(command), CommandArgs::from_json(json::Value::from_nlohmann(args)), nullptr});
  }

 private:
  // "@server" and "@tmp" at the start of a text become the server's address and the folder.
  void place(ordered_json& v) const {
    if (v.is_structured()) {
      for (auto& inner : v) place(inner);
      return;
    }
    if (!v.is_string()) return;
    auto& text = v.get_ref<std::string&>();
    if (text.starts_with("@server")) text = server_.base_url() + text.substr(7);
    if (text.starts_with("@tmp")) text = tmp_.path().string() + text.substr(4);
  }

  void serve_zip(std::string path, const std::vector<vornic::fakes::ZipEntry>& entries) {
    const fs::path file = tmp_ / ("served-" + std::to_string(served_++) + ".zip");
    vornic::fakes::write_zip(file, entries);
    server_.route(std::move(path), vornic::fakes::FakeResponse(200, vornic::fakes::read_file(file)));
  }

  vornic::fakes::ScopedTempDir tmp_;
  vornic::fakes::FakeHttpServer server_;
  vornic::fakes::TestServices t_;
  std::optional<CommandTable> table_;
  int served_ = 0;
};

std::vector<Row> rows() {
  return {
      {"save_config_command", {{"config", config_document()}},
       {"config/instances/0/install_state", "config/selected_account/type", "config/accounts/0/account_type",
        "config/java/java_args", "config/launcher/skin"}},
      {"fetch_remote_json", {{"url", "@server/doc.json"}}, {"url"}},
      {"download_launcher_update", {{"url", "@server/quenvar"}, {"version", "9.9.9"}},
       {"url", "version", "fileName", "sha256"}},
      {"login_offline", {{"username", "Alex"}}, {"username"}},
      {"delete_account", {{"accountId", "a"}}, {"accountId"}},
      {"open_external_url", {{"url", "https://example.invalid/page"}}, {"url"}},
      // An update: a folder made by an earlier run is updated again, not refused.
      {"download_modpack",
       {{"modpackId", "g"}, {"modpackName", "Pack"}, {"versionId", "2"}, {"versionLabel", "2.0"},
        {"instanceName", "Fresh"}, {"coreDownloadUrl", "@server/core.zip"}, {"coreArchiveType", "zip"},
        {"downloadUrl", "@server/pack.zip"}, {"archiveType", "zip"}, {"gameVersion", "1.20.1"},
        {"updateExisting", true}, {"updateStrategy", "balanced"}},
       {"modpackId", "modpackName", "versionId", "versionLabel", "instanceName", "coreDownloadUrl", "coreArchiveType",
        "downloadUrl", "archiveType", "sha256", "gameVersion", "curseforgeProjectSlug", "updateStrategy"}},
      {"download_url", {{"url", "@server/pack.zip"}, {"instanceName", "Linked"}}, {"url", "instanceName"}},
      {"repair_instance_failure_with_file_command",
       {{"instanceId", 1}, {"failurePath", "mods/missing.jar"}, {"sourceFile", "@tmp/picked.jar"}},
       {"failurePath", "sourceFile"}},
      {"redownload_instance_failure_command", {{"instanceId", 1}, {"failurePath", "mods/missing.jar"}},
       {"failurePath"}},
      {"import_zip",
       {{"zipPath", "@tmp/pack.zip"}, {"instanceName", "Imported"}, {"modpackId", "g"},
        {"modpackName", "Pack"}, {"versionId", "2"}, {"versionLabel", "2.0"}, {"gameVersion", "1.20.1"},
        {"sourceUrl", "@server/pack.zip"}, {"updateExisting", true}, {"updateStrategy", "balanced"}},
       {"zipPath", "instanceName", "modpackId", "modpackName", "versionId", "versionLabel", "gameVersion", "sourceUrl",
        "updateStrategy"}},
      {"install_instance_dlc", {{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", "@server/extra.zip"}},
       {"dlcId", "downloadUrl", "sha256"}},
      {"update_instance_dlc", {{"instanceId", 1}, {"dlcId", "extra"}, {"downloadUrl", "@server/extra.zip"}},
       {"dlcId", "downloadUrl", "sha256"}},
      {"set_instance_dlc_enabled", {{"instanceId", 1}, {"dlcId", "extra"}, {"enabled", false}}, {"dlcId"}},
      {"remove_instance_dlc", {{"instanceId", 1}, {"dlcId", "extra"}}, {"dlcId"}},
      {"validate_java", {{"javaPath", "@tmp/no-java/bin/java"}}, {"javaPath"}},
  };
}

// Every text of a result is short, but for a field that carries the huge value back whole.
void expect_short_texts(const ordered_json& v, const std::string& huge, const std::string& where) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s != huge) {
      EXPECT_LE(s.size(), kTextBound) << where << ": " << s.substr(0, 200);
    }
  }
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) expect_short_texts(value, huge, where + "/" + key);
  }
  if (v.is_array()) {
    for (const auto& value : v) expect_short_texts(value, huge, where + "/[]");
  }
}

TEST(TextArguments, AHugeValueIsQuotedByItsFirstKibibyte) {
  const std::string huge = huge_text();
  std::set<std::string_view> covered(std::begin(kWithoutText), std::end(kWithoutText));
  for (const Row& row : rows()) {
    World w;
    EXPECT_TRUE(covered.insert(row.command).second) << row.command << " is listed twice";
    std::vector<std::vector<std::string>> runs;
    for (const std::string& key : row.texts) runs.push_back({key});
    if (row.texts.size() > 1) runs.push_back(row.texts);
    for (const auto& keys : runs) {
      SCOPED_TRACE(std::string(row.command) + " with a huge " + (keys.size() == 1 ? keys[0] : "value in every text"));
      ordered_json args = row.args;
      for (const std::string& key : keys) args[ordered_json::json_pointer("/" + key)] = huge;
      auto answer = w.run(row.command, args);
      if (!answer) {
        EXPECT_LE(answer.error().size(), kTextBound) << answer.error().substr(0, 200);
        EXPECT_TRUE(vornic::core::is_valid_utf8(answer.error())) << "a character was cut";
        continue;
      }
      auto result = ordered_json::parse(*answer, nullptr, false);
      ASSERT_FALSE(result.is_discarded());
      expect_short_texts(result, huge, "");
    }
  }
  // Every command of the table is a row above or has no text argument.
  EXPECT_EQ(covered.size(), kCommandNames.size());
  for (std::string_view name : kCommandNames) EXPECT_TRUE(covered.count(name)) << name;
}

}  // namespace
}  // namespace quenvar
