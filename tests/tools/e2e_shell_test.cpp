// End-to-end: the launcher's command table driven through quenvar-invoke, as a separate process
// with its own home.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "vornic-core/sha.h"
#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/sign_in_services_fake.h"
#include "tests/tools/invoke_runner.h"

namespace {

namespace fs = std::filesystem;

using vornic::fakes::RunResult;
using vornic::fakes::read_file;

// getline splits on '\n', so a trailing newline adds no empty last entry and an empty text gives
// an empty vector; a '\r' before a newline stays in the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The command's answer: log lines come first on standard output, the answer is the last line.
std::string answer_of(const RunResult& run) {
  // Text with no newline still counts as one line, so "null" and "null\n" both answer "null";
  // empty output answers an empty string instead of failing on back().
  auto lines = lines_of(run.out);
  return lines.empty() ? std::string() : lines.back();
}

// Reads what the fake browser wrote into its FIFO (bounded wait).
std::string read_opened(int fd) {
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Each poll waits up to 30 seconds; a timeout or a poll error returns whatever was gathered so
    // far, which may be empty.
    if (poll(&p, 1, 30000) <= 0) return got;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // A read of 0 before anything arrived loops again, so an end-of-file seen before the handler
    // has written does not end the wait; after data has arrived it ends the read. A negative read
    // also loops.
    if (n == 0 && !got.empty()) return got;
  }
}

// Each test gets a fresh temporary directory with home, root and an empty folder; every invoke in
// one test shares them, so what one command writes, such as root/config.json, is seen by the next.
class E2eShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three folders exist before any command runs: home and root are passed to quenvar-invoke,
    // and empty backs the XDG search paths.
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "empty");
  }

  // Runs quenvar-invoke with the test's home and root; system folders point at an empty
  // directory so that no real desktop handler is ever found.
  RunResult invoke(const std::vector<std::string>& args) {
    // The test's own arguments come after the fixed --home and --root pair, so a test can pass a
    // second --root, as the installed-launcher test does with a bin folder.
    std::vector<std::string> argv = {QUENVAR_INVOKE, "--home", (dir_ / "home").string(), "--root",
                                     (dir_ / "root").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (std::string& kv : vornic::fakes::current_environment()) {
      // Drops every XDG_ and DBUS_ entry and HOME from the inherited environment, so the child
      // sees neither the real user's folders nor a session bus; rfind(prefix, 0) == 0 is a prefix
      // test.
      if (kv.rfind("XDG_", 0) == 0 || kv.rfind("HOME=", 0) == 0 || kv.rfind("DBUS_", 0) == 0) continue;
      env.push_back(std::move(kv));
    }
    // Setting the search paths to an empty folder, rather than only removing them, means the only
    // handlers found are those a test installs under the fake home.
    env.push_back("XDG_DATA_DIRS=" + (dir_ / "empty").string());
    env.push_back("XDG_CONFIG_DIRS=" + (dir_ / "empty").string());
    // Runs inside the temporary directory, so out.txt and err.txt land there and each invoke
    // overwrites the previous call's files.
    return vornic::fakes::run_captured(argv, dir_.path(), env);
  }

  // A desktop handler for http and https that writes each argument it gets into a FIFO, then
  // whatever `extra` (shell commands) prints.
  fs::path install_fake_browser(std::string_view extra = "") {
    fs::path home = dir_ / "home";
    fs::path fifo = dir_ / "opened.fifo";
    // mkfifo fails when the FIFO already exists, so a second call in the same test fails this
    // expectation; mode 0600 keeps it to the owner.
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::path script = dir_ / "fake-browser.sh";
    // The braces group the printf loop and `extra` under one redirection, so the FIFO is opened
    // for writing once; each argument goes on its own line, so an address split into several
    // arguments would show up as several lines.
    std::ofstream(script) << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; " << extra << " } > '"
                          << fifo.string() << "'\n";
    // owner_all replaces every permission bit with read, write and execute for the owner only,
    // which is enough for the handler to be run.
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(home / ".local/share/applications");
    // %u in Exec passes a single URL argument; the MimeType line and the mimeapps.list defaults
    // below both tie http and https to this entry.
    std::ofstream(home / ".local/share/applications/fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
        << "x-scheme-handler/https=fake-browser.desktop\n";
    // Tests open the returned FIFO read-side with O_NONBLOCK before the command runs, so the
    // script's blocking open for writing finds a reader.
    return fifo;
  }

  // Root of every path the fixture hands out; SetUp fills it and invoke runs inside it.
  vornic::fakes::ScopedTempDir dir_;
};

// Each case fixes both the exit code and the whole standard output, so a changed message or an
// extra log line fails it.
TEST_F(E2eShell, AnswersWithTheBridgesTexts) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  // Cases run in order against the same home and root, so later ones see files earlier ones wrote:
  // the instance lookup must run before the launch, whose load writes config.json. Command errors
  // exit with 1; arguments that are not JSON exit with 2 and print nothing on standard output.
  const Case cases[] = {
      {"unknown name", {"launch_gamee", "{}"}, 1, "Command launch_gamee not found\n"},
      {"name with a capital", {"Launch_game"}, 1, "Command Launch_game not found\n"},
      {"missing argument", {"open_external_url", "{}"}, 1,
       "invalid args `url` for command `open_external_url`: command open_external_url missing "
       "required key url\n"},
      {"wrong argument type", {"open_external_url", R"({"url":5})"}, 1,
       "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string\n"},
      {"mail address", {"open_external_url", R"({"url":"mailto:a@example.invalid"})"}, 1,
       "只能打开 http/https 网页\n"},
      {"configuration document missing", {"save_config_command", "{}"}, 1,
       "invalid args `config` for command `save_config_command`: command save_config_command "
       "missing required key config\n"},
      {"configuration document of the wrong kind", {"save_config_command", R"({"config":5})"}, 1,
       "invalid args `config` for command `save_config_command`: invalid type: integer `5`, "
       "expected struct AppConfig\n"},
      // The directory lookup reads "config.json" itself, and no load has written one yet.
      {"instance before any configuration", {"get_instance_path", R"({"instanceId":5})"}, 1,
       "读取实例配置失败\n"},
      // A launch loads (and so writes) the configuration first.
      {"launch of an instance that does not exist", {"launch_game", R"({"instanceId":1})"}, 1, "实例不存在\n"},
      {"instance id as text", {"get_instance_path", R"({"instanceId":"5"})"}, 1,
       "invalid args `instanceId` for command `get_instance_path`: invalid type: string \"5\", "
       "expected u32\n"},
      {"second argument missing", {"discard_partial_instance_command", R"({"instanceId":5})"}, 1,
       "invalid args `deleteInstanceDir` for command `discard_partial_instance_command`: command "
       "discard_partial_instance_command missing required key deleteInstanceDir\n"},
      {"clean-up of nothing", {"cleanup_error_instances_command", R"({"delete":false})"}, 0,
       "{\"processed\":[],\"deleted\":false}\n"},
      {"Java path that does not exist", {"validate_java", R"({"javaPath":"/nonexistent/bin/java"})"}, 1,
       "Java 路径不存在: /nonexistent/bin/java\n"},
      {"Java path missing", {"validate_java", "{}"}, 1,
       "invalid args `javaPath` for command `validate_java`: command validate_java missing required "
       "key javaPath\n"},
      {"arguments that are not JSON", {"launch_game", "{"}, 2, ""},
  };
  // SCOPED_TRACE tags each failure with the case name; standard error is printed only when the
  // exit code differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = invoke(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(E2eShell, ConfigurationRoundTripsThroughTheBridge) {
  // With no stored configuration, get_config answers a full document and writes root/config.json;
  // the output is parsed whole, so it must hold no log lines.
  RunResult loaded = invoke({"get_config"});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.out;
  // ordered_json keeps the key order the launcher wrote, so the document sent back differs only in
  // the flipped flag.
  auto config = nlohmann::ordered_json::parse(loaded.out);
  EXPECT_EQ(config["paths"]["root_dir"], (dir_ / "root").string());
  EXPECT_TRUE(fs::exists(dir_ / "root" / "config.json"));

  bool dark = config["launcher"]["dark_mode"];
  // Flipping whatever was loaded keeps the test independent of the default value.
  config["launcher"]["dark_mode"] = !dark;
  // The document travels under the key config, the shape the argument checks in the table above
  // expect.
  RunResult saved = invoke({"save_config_command", nlohmann::ordered_json{{"config", config}}.dump()});
  EXPECT_EQ(saved.exit_code, 0) << saved.out;
  // A command with no result answers JSON null.
  EXPECT_EQ(saved.out, "null\n");

  // An unknown key in the arguments is accepted and does not change the answer.
  RunResult again = invoke({"get_config", R"({"ignored":true})"});
  ASSERT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(nlohmann::ordered_json::parse(again.out)["launcher"]["dark_mode"], !dark);

  RunResult reset = invoke({"reset_config_command"});
  ASSERT_EQ(reset.exit_code, 0) << reset.out;
  // Reset answers with the restored document, whose flag is back to the value of the first load.
  EXPECT_EQ(nlohmann::ordered_json::parse(reset.out)["launcher"]["dark_mode"], dark);
}

// An installed launcher (its executable in a "bin" folder) keeps everything in the user's data
// folder and writes nothing beside the program.
TEST_F(E2eShell, InstalledLauncherSavesInTheUsersDataFolder) {
  // A root whose last folder is named bin counts as an installed launcher; its data then go under
  // home/.local/share/quenvar.
  fs::path bin = dir_ / "prefix" / "bin";
  fs::create_directories(bin);
  // The offline login saves the configuration, giving the checks below an account and files to
  // look for.
  RunResult saved = invoke({"--root", bin.string(), "login_offline", R"({"username":"Alex"})"});
  ASSERT_EQ(saved.exit_code, 0) << saved.out << saved.err;
  RunResult loaded = invoke({"--root", bin.string(), "get_config"});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.out << loaded.err;

  fs::path data = dir_ / "home" / ".local" / "share" / "quenvar";
  // Only the last line is parsed, so log lines printed before the answer do not matter.
  auto config = nlohmann::json::parse(answer_of(loaded));
  EXPECT_EQ(config["paths"]["root_dir"], data.string());
  EXPECT_EQ(config["accounts"][0]["username"], "Alex");
  // The .modpacks folder shows that directories, not only the configuration file, are created in
  // the data folder.
  EXPECT_TRUE(fs::is_directory(data / ".modpacks"));
  EXPECT_TRUE(fs::is_empty(bin)) << "nothing is written among the programs";
}

TEST_F(E2eShell, OpenExternalUrlHandsTheAddressOverUnchanged) {
  fs::path fifo = install_fake_browser();
  // O_NONBLOCK lets this open return although no writer exists yet; opening before the command
  // lets the handler's blocking open for writing succeed.
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // Quotes, a semicolon, a tilde, an ampersand and $( ) would split or run as shell code if the
  // address passed through a shell unquoted; reading back exactly this one line shows it arrived
  // as a single argument.
  const std::string address = "https://example.invalid/a?q='x';rm -rf ~&b=$(id)";

  RunResult r = invoke({"open_external_url", R"({"url":")" + address + R"("})"});

  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The command answers null without waiting for the handler.
  EXPECT_EQ(r.out, "null\n");
  // The handler runs after the command returned; wait for what it writes (bounded).
  std::string got = read_opened(fd);
  close(fd);
  EXPECT_EQ(got, address + "\n") << "exactly one argument, the address itself";
}

// Account lines go to standard output and the configuration's to standard error; a player name
// with a line break or a terminal escape stays inside its own line.
TEST_F(E2eShell, LogLinesGoToTheirStreamsAndOutsideTextCannotForgeOne) {
  // The JSON escapes put a real newline and an ESC character into the name, followed by text
  // shaped like a log prefix.
  RunResult r = invoke({"login_offline", R"({"username":"Alex\n[MODPACK] forged\u001b[2J"})"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto out = lines_of(r.out);
  ASSERT_FALSE(out.empty());
  // In the log line the newline shows as \n and ESC as \x1b, so the whole name stays on one line.
  EXPECT_EQ(out.front(), "开始离线登录，用户名: Alex\\n[MODPACK] forged\\x1b[2J");
  // The answer keeps the name byte for byte; the escaping applies only to log lines.
  EXPECT_EQ(nlohmann::json::parse(out.back())["username"], "Alex\n[MODPACK] forged\x1b[2J");
  EXPECT_NE(r.err.find("配置文件保存成功\n"), std::string::npos) << "the configuration's lines are on standard error";
  EXPECT_EQ(r.err.find("开始离线登录"), std::string::npos);
  // Checks both streams line by line: no line may begin with the forged prefix or carry a raw ESC,
  // which a log line writing the name unescaped would break.
  for (const std::string& line : lines_of(r.out + r.err)) {
    EXPECT_NE(line.rfind("[MODPACK]", 0), 0u) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

TEST_F(E2eShell, MicrosoftAndOfflineAccountsAreStoredAndSelected) {
  using Fake = vornic::fakes::FakeSignInServices;
  // One fake server answers all four sign-in endpoints; the launcher learns their addresses from
  // the file passed with --endpoints.
  Fake services;
  fs::path endpoints = dir_ / "endpoints.json";
  std::ofstream(endpoints) << nlohmann::json{{"microsoft_login", services.server().base_url()},
                                             {"xbox_user_auth", services.server().base_url()},
                                             {"xbox_xsts", services.server().base_url()},
                                             {"minecraft_services", services.server().base_url()}}
                                  .dump();
  // The browser must not inherit the launcher's service keys.
  fs::path fifo = install_fake_browser(R"(printf 'key=%s\n' "${MICROSOFT_AUTH_CLIENT_ID-unset}";)");
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // A recognisable client id, so the scan at the end can tell whether it leaked into any output.
  const std::string client_id = "e2e-client-id-4b5c6d7e";
  ::setenv("MICROSOFT_AUTH_CLIENT_ID", client_id.c_str(), 1);

  // The invokes inherit MICROSOFT_AUTH_CLIENT_ID because invoke copies this process's environment;
  // all three run, and the variable is unset again, before any assertion can return early.
  RunResult offline = invoke({"login_offline", R"({"username":"Alex"})"});
  RunResult signed_in = invoke({"--endpoints", endpoints.string(), "login_microsoft"});
  RunResult listed = invoke({"get_accounts"});
  ::unsetenv("MICROSOFT_AUTH_CLIENT_ID");
  std::string opened = read_opened(fd);
  close(fd);

  ASSERT_EQ(offline.exit_code, 0) << offline.out << offline.err;
  ASSERT_EQ(signed_in.exit_code, 0) << signed_in.out << signed_in.err;
  auto result = nlohmann::json::parse(answer_of(signed_in));
  EXPECT_EQ(result["username"], Fake::kProfileName);
  EXPECT_EQ(result["uuid"], Fake::kProfileUuid);
  EXPECT_EQ(result["account_id"], Fake::kProfileUuid);
  // The browser got only the verification address and printed key=unset, so the client id variable
  // was not in its environment.
  EXPECT_EQ(opened, std::string(Fake::kVerificationUri) + "\nkey=unset\n");
  // The device-code event is written to standard error as a JSON line carrying the user code.
  EXPECT_NE(signed_in.err.find(R"({"event":"microsoft-auth-device-code","payload":{"user_code":"ABCD-EFGH")"),
            std::string::npos)
      << signed_in.err;

  fs::path config = dir_ / "root" / "config.json";
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  // The file that holds tokens must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto stored = nlohmann::json::parse(read_file(config));
  ASSERT_EQ(stored["accounts"].size(), 2u);
  EXPECT_EQ(stored["accounts"][0]["username"], "Alex");
  // Accounts are stored in sign-in order, the offline one first, and the game token is stored in
  // full.
  EXPECT_EQ(stored["accounts"][1]["access_token"], Fake::kGameToken);
  // The last sign-in becomes the selected account, identified by its profile id and the type
  // official.
  EXPECT_EQ(stored["selected_account"], nlohmann::json({{"id", Fake::kProfileUuid}, {"type", "official"}}));

  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  // get_accounts answers with the stored token replaced by asterisks.
  EXPECT_EQ(nlohmann::json::parse(answer_of(listed))["accounts"][1]["access_token"], "********");
  // No run may print a token, the device code or the client id on either stream.
  for (const RunResult* run : {&offline, &signed_in, &listed}) {
    for (std::string_view secret : {Fake::kGameToken, Fake::kDeviceCode, Fake::kMicrosoftToken,
                                    std::string_view(client_id)}) {
      EXPECT_EQ(run->out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(run->err.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace

namespace {

// A Modrinth pack from a loopback host installed into the launcher root; the next
// configuration load lists the new instance.
TEST_F(E2eShell, DownloadModpackInstallsAModrinthPackThatGetConfigLists) {
  // Serves both the pack archive and the mod file its index lists, so the install downloads only
  // from loopback.
  vornic::fakes::FakeHttpServer server;
  const std::string mod = "mod bytes";
  server.route("/files/a.jar", vornic::fakes::FakeResponse(200, mod));
  // sha512 and fileSize are computed from the served bytes, so verification passes only when the
  // mod arrives unchanged.
  nlohmann::json index = {
      {"formatVersion", 1},
      {"game", "minecraft"},
      {"versionId", "1.0"},
      {"name", "Pack"},
      {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}},
      {"files",
       {{{"path", "mods/a.jar"},
         {"hashes", {{"sha512", vornic::core::sha_hex(vornic::core::DigestKind::Sha512, mod)}}},
         {"downloads", {server.url("/files/a.jar")}},
         {"fileSize", mod.size()}}}}};
  // The archive is built on disk and then served from memory; besides the index it carries a file
  // under overrides/.
  vornic::fakes::write_zip(dir_ / "pack.mrpack", {{"modrinth.index.json", index.dump()}, {"overrides/config/c.cfg", "c"}});
  server.route("/pack.mrpack", vornic::fakes::FakeResponse(200, read_file(dir_ / "pack.mrpack")));

  nlohmann::json args = {{"modpackId", "pack-1"},   {"modpackName", "Pack"},
                         {"versionId", "v1"},       {"versionLabel", "1.0"},
                         {"instanceName", "Inst"},  {"downloadUrl", server.url("/pack.mrpack")},
                         {"archiveType", "mrpack"}};
  RunResult installed = invoke({"download_modpack", args.dump()});
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  auto result = nlohmann::json::parse(answer_of(installed));
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["game_version"], "1.20.1");
  // The install path is taken from the answer, so the test assumes nothing about where instances
  // live under root.
  fs::path instance = result["install_path"].get<std::string>();
  EXPECT_EQ(read_file(instance / "mods/a.jar"), mod);
  // Progress events go to standard error, keeping standard output for the answer.
  EXPECT_NE(installed.err.find("modpack-download-progress"), std::string::npos);

  RunResult loaded = invoke({"get_config"});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.out;
  auto config = nlohmann::json::parse(loaded.out);
  bool listed = false;
  // value() with a default skips instances without instance_name instead of throwing.
  for (const auto& i : config["instances"]) listed = listed || i.value("instance_name", "") == "Inst";
  EXPECT_TRUE(listed) << config["instances"].dump();
}

}  // namespace
