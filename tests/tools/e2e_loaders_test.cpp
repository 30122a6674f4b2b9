// The main road for each loader, through quenvar-invoke as the page drives it: a pack of that
// loader installed by download_modpack, then launch_game, every service on loopback with the
// authentic document shapes, the machine's JDK, and stand-in main classes and installers that
// report how they were started. Then the same instance again with the services stopped. The rows
// whose game asks for Java 21 run again with every Java of 21 or newer on the machine hidden from
// the launcher, which then fetches, unpacks, probes and chooses the runtime the loopback Temurin
// serves (a java that passes for 21 and runs the game on the machine's).
#include <algorithm>
#include <map>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "tests/tools/invoke_runner.h"
#include "tests/tools/loader_services.h"
#include "vornic-core/sha.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;
using Json = nlohmann::ordered_json;

// The offline UUID of "Steve": the name-based UUID of "OfflinePlayer:Steve".
constexpr const char* kSteveUuid = "1cc1131d-d8e4-5ae5-964c-4afd4f9ba6c1";

// How the instance comes to be: a pack installed by download_modpack, or another launcher's
// instance found on disk.
enum class PackKind { Modrinth, CurseForge, Prism, Pcl2 };

struct Case {
  std::string name;
  PackKind pack;
  std::string game;
  std::string loader;          // Modrinth dependency key or CurseForge loader id prefix; "" for none
  std::string loader_version;
  std::string main_class;
  bool client_on_class_path = true;
  bool hide_newer_java = false;  // the launcher sees no Java of 21 or newer on the machine
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }


struct Report {
  std::string main;
  std::string java;  // the served runtime's java the game was started as; "" for the machine's
  std::vector<std::string> class_path;
  std::vector<std::string> args;
  std::vector<std::string> command;
};

Report parse_report(const std::string& text) {
  Report r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("main=")) r.main = line.substr(5);
    if (line.starts_with("java=")) r.java = line.substr(5);
    if (line.starts_with("arg=")) r.args.push_back(line.substr(4));
    if (line.starts_with("cmd=")) r.command.push_back(line.substr(4));
    if (line.starts_with("classpath=")) {
      std::istringstream entries(line.substr(10));
      for (std::string entry; std::getline(entries, entry, ':');) r.class_path.push_back(entry);
    }
  }
  return r;
}

// A library's rules as the documents mean them on Linux: without rules it is allowed; else the
// last rule whose "os" (when given) names linux decides.
bool allowed_on_linux(const Json& library) {
  if (!library.contains("rules")) return true;
  bool allowed = false;
  for (const Json& rule : library["rules"]) {
    if (rule.contains("os") && rule["os"].value("name", "linux") != "linux") continue;
    allowed = rule["action"] == "allow";
  }
  return allowed;
}

// The libraries a document allows on Linux, by name, in order. Natives archives are left out:
// they are unpacked into the natives folder, never put on the class path.
std::vector<std::pair<std::string, std::string>> document_libraries(const Json& doc) {
  std::vector<std::pair<std::string, std::string>> libraries;
  for (const Json& lib : doc["libraries"]) {
    if (!allowed_on_linux(lib)) continue;
    const std::string name = lib["name"];
    if (name.find(":natives-") != std::string::npos) continue;
    if (lib.contains("downloads")) {
      if (lib["downloads"].contains("artifact")) libraries.emplace_back(name, lib["downloads"]["artifact"]["path"]);
    } else {
      libraries.emplace_back(name, maven_path(name));
    }
  }
  return libraries;
}

// A later library replaces an earlier one of the same key: "group:artifact", with the
// classifier when `by_classifier` (Fabric-style profiles replace across classifiers).
std::set<std::string> merged_paths(const std::vector<std::pair<std::string, std::string>>& libraries,
                                   bool by_classifier) {
  std::map<std::string, std::string> by_key;
  for (const auto& [name, path] : libraries) {
    std::vector<std::string> parts;
    std::istringstream pieces(name);
    for (std::string piece; std::getline(pieces, piece, ':');) parts.push_back(piece);
    std::string key = parts.at(0) + ":" + parts.at(1);
    if (by_classifier && parts.size() > 3) key += ":" + parts[3];
    by_key[key] = path;
  }
  std::set<std::string> paths;
  for (const auto& [key, path] : by_key) paths.insert(path);
  return paths;
}

std::string value_after(const std::vector<std::string>& args, std::string_view flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  return it == args.end() || it + 1 == args.end() ? "<missing>" : *(it + 1);
}

// The java the machine runs (/usr/bin/java, its links resolved), or "" without one.
fs::path machine_java() {
  std::error_code ec;
  fs::path java = fs::canonical("/usr/bin/java", ec);
  return ec ? fs::path() : java;
}

// The major the "release" file of a Java home names (JAVA_VERSION="17.0.15", "1.8.0_402"), or 0.
unsigned release_major(const fs::path& java_home) {
  std::ifstream in(java_home / "release");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("JAVA_VERSION=\"")) continue;
    std::string version = line.substr(14);
    if (version.starts_with("1.")) version = version.substr(2);
    return static_cast<unsigned>(std::strtoul(version.c_str(), nullptr, 10));
  }
  return 0;
}

// The Java major the document of `game` asks for.
unsigned asked_java_major(const std::string& game) {
  return Json::parse(read_fixture("real/versions/" + game + ".json"))["javaVersion"]["majorVersion"].get<unsigned>();
}

// `env` with `name` set to `value`, or without it when there is none.
void set_variable(std::vector<std::string>& env, const std::string& name, const std::optional<std::string>& value) {
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
  if (value) env.push_back(name + "=" + *value);
}

// The folders of a PATH value without those that hold a "java".
std::string without_java(const std::string& path) {
  std::string kept;
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::error_code ec;
    if (folder.empty() || fs::exists(fs::path(folder) / "java", ec)) continue;
    kept += (kept.empty() ? "" : ":") + folder;
  }
  return kept;
}

// Everything a row needs: its own home, launcher root and installer outputs, and the services.
class LoaderRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (machine_java().empty()) GTEST_SKIP() << "no Java on this machine";
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "root");
    fs::create_directories(tmp_ / "installer-outputs");
    write_file(tmp_ / "endpoints.json", services_.endpoints().dump());
  }

  RunResult invoke(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QUENVAR_INVOKE, "--home", (tmp_ / "home").string(), "--root",
                                     (tmp_ / "root").string(), "--endpoints", (tmp_ / "endpoints.json").string()};
    std::vector<std::string> env = current_environment();
    const fs::path java_home = machine_java().parent_path().parent_path();
    std::optional<std::string> home = java_home.string();
    if (hide_newer_java_) {
      // None of the machine's install folders, no "java" on the PATH, and its own Java only when
      // older than 21: as on a machine that has nothing newer.
      argv.insert(argv.end(), {"--java-roots", ""});
      if (const unsigned major = release_major(java_home); major == 0 || major >= 21) home.reset();
      const char* path = std::getenv("PATH");
      set_variable(env, "PATH", without_java(path ? path : ""));
    }
    argv.insert(argv.end(), args.begin(), args.end());
    set_variable(env, "JAVA_HOME", home);
    env.push_back("STANDIN_REPORT=" + report_path().string());
    env.push_back("STANDIN_INSTALLER_OUTPUTS=" + (tmp_ / "installer-outputs").string());
    env.push_back("CURSEFORGE_API_KEY=test-key");
    return run_captured(argv, tmp_.path(), env);
  }

  // The last line of standard output: the command's answer.
  static Json answer_of(const RunResult& run) { return Json::parse(last_line(run.out), nullptr, false); }

  fs::path report_path() const { return tmp_ / "report.txt"; }

  // With every newer Java hidden, a game that asks for 21 runs on the Temurin 21 the launcher
  // fetched from the loopback service into its own runtimes folder.
  void expect_served_runtime_for(const std::string& game, const Report& report) const {
    if (!hide_newer_java_ || asked_java_major(game) < 21) return;
    EXPECT_TRUE(report.java.starts_with(tmp_.path().string() + "/")) << report.java;
    EXPECT_TRUE(report.java.ends_with("/runtimes/temurin_21/jdk-21.0.5+11-jre/bin/java")) << report.java;
  }

  // The game outlives the tool's process; waits for its report (a generous limit, for a hung JVM).
  std::optional<Report> wait_for_report() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!fs::exists(report_path()) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(report_path())) return std::nullopt;
    return parse_report(read_file(report_path()));
  }

  // Launches instance `id` through launch_game and waits for the stand-in's report of how the
  // game was started (an earlier launch's report is removed first); `launched` keeps the call's
  // output for the test's messages.
  void launch_and_report(std::uint32_t id, RunResult& launched, std::optional<Report>& report) {
    fs::remove(report_path());
    launched = invoke({"launch_game", Json{{"instanceId", id}}.dump()});
    ASSERT_EQ(launched.exit_code, 0) << launched.out << launched.err;
    report = wait_for_report();
    ASSERT_TRUE(report) << launched.out << launched.err;
  }

  // Loader documents served for the case at `version` (the case's own by default: the version
  // of the fixtures; another is the same documents with the version replaced); gives the loader's
  // own version document. The installer leaves only this version's outputs.
  Json serve_loader(const Case& c, const std::string& version = "");
  Json serve_installer(const std::string& path, const Json& profile, const Json& version);
  // The pack archive of one pack version and the arguments of download_modpack that install it.
  struct PackVersion {
    std::string game;
    std::string loader_version;
    std::string version_id = "v1";
    std::string label = "1.0";
    std::uint32_t curseforge_file_id = 5000001;
  };
  Json serve_pack(const Case& c) { return serve_pack(c, PackVersion{c.game, c.loader_version}); }
  Json serve_pack(const Case& c, const PackVersion& v);

  // The instance's id in the configuration, after the accounts and memory the launch needs are set.
  std::optional<std::uint32_t> prepare_launch(const std::string& instance_name);

  vornic::fakes::ScopedTempDir tmp_;
  LoaderServices services_{read_file(QUENVAR_STANDIN_JAR), machine_java()};
  bool hide_newer_java_ = false;
  std::vector<std::pair<std::string, std::string>> loader_libraries_;
};

class E2eLoaders : public LoaderRoad, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    hide_newer_java_ = GetParam().hide_newer_java;
    LoaderRoad::SetUp();
  }
};

Json LoaderRoad::serve_installer(const std::string& path, const Json& profile, const Json& version) {
  const fs::path jar = tmp_ / "installer.jar";
  vornic::fakes::write_zip(
      jar, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: quenvar.standin.Installer\r\n\r\n"},
            {"quenvar/standin/Installer.class", read_file(QUENVAR_STANDIN_INSTALLER_CLASS)},
            {"install_profile.json", profile.dump(2)},
            {"version.json", version.dump(2)}});
  services_.serve_with_sha1(path, read_file(jar));
  return version;
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return text;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Json LoaderRoad::serve_loader(const Case& c, const std::string& version) {
  const std::string v = version.empty() ? c.loader_version : version;
  auto fixture = [&](const std::string& name) { return Json::parse(replaced(read_fixture(name), c.loader_version, v)); };
  const fs::path outputs = tmp_ / "installer-outputs";
  fs::remove_all(outputs);
  fs::create_directories(outputs);
  if (c.loader == "fabric-loader") {
    Json profile = fixture("real/loaders/fabric-0.14.21-1.20.1.json");
    return services_.serve_profile("/meta.fabricmc.net/v2/versions/loader/1.20.1/" + v + "/profile/json", profile);
  }
  if (c.loader == "quilt-loader") {
    Json profile = fixture("quilt-0.20.2-1.20.1.json");
    return services_.serve_profile("/meta.quiltmc.org/v3/versions/loader/1.20.1/" + v + "/profile/json", profile);
  }
  if (c.loader == "forge") {
    Json version_doc = services_.rehost(fixture("real/loaders/forge-1.20.1-47.2.0-version.json"));
    Json profile = services_.rehost(fixture("forge-1.20.1-47.2.0-install_profile.json"));
    const std::string id = "1.20.1-forge-" + v;
    write_file(outputs / "versions" / id / (id + ".json"), version_doc.dump(2));
    const std::string coordinate = "1.20.1-" + v;
    return serve_installer(
        "/maven.minecraftforge.net/net/minecraftforge/forge/" + coordinate + "/forge-" + coordinate + "-installer.jar",
        profile, version_doc);
  }
  if (c.loader == "neoforge") {
    Json version_doc = services_.rehost(fixture("real/loaders/neoforge-21.1.248-version.json"));
    Json profile = services_.rehost(fixture("real/loaders/neoforge-21.1.248-install_profile.json"));
    const std::string id = "neoforge-" + v;
    write_file(outputs / "versions" / id / (id + ".json"), version_doc.dump(2));
    write_file(outputs / "versions" / id / (id + ".jar"), library_archive("neoforge main " + v));
    write_file(outputs / "libraries/net/neoforged/neoforge" / v / (id + "-client.jar"),
               library_archive("neoforge client " + v));
    // The installer's own libraries run with the game, but not the ones the loader replaces:
    // commons-collections4 and the universal JAR; the client-extra JAR the installer makes joins.
    loader_libraries_.clear();
    for (const auto& lib : document_libraries(profile)) {
      if (lib.first.starts_with("org.apache.commons:commons-collections4:") || lib.first.ends_with(":universal")) continue;
      loader_libraries_.push_back(lib);
    }
    loader_libraries_.emplace_back("net.minecraft:client:1.21.1-20240808.144430:extra",
                                   "net/minecraft/client/1.21.1-20240808.144430/client-1.21.1-20240808.144430-extra.jar");
    return serve_installer("/maven.neoforged.net/releases/net/neoforged/neoforge/" + v + "/" + id + "-installer.jar",
                           profile, version_doc);
  }
  return Json::object();
}

// The pack archive on its host, and the arguments of download_modpack that install it.
Json LoaderRoad::serve_pack(const Case& c, const PackVersion& v) {
  const std::string mod = "mod bytes of " + c.name;
  const fs::path pack = tmp_ / "pack.zip";
  Json args = {{"modpackId", "pack-" + c.name}, {"modpackName", "Pack " + c.name}, {"versionId", v.version_id},
               {"versionLabel", v.label}, {"instanceName", "inst-" + c.name}};
  if (c.pack == PackKind::Modrinth) {
    // The shape of tests/fixtures/real/packs/modrinth.index.json.
    const std::string mod_path = "/cdn.modrinth.com/data/AANobbMI/versions/mOgUt4GM/standin-mod.jar";
    services_.server().route(mod_path, status_only(200, mod));
    Json dependencies = {{"minecraft", v.game}};
    if (!c.loader.empty()) dependencies[c.loader] = v.loader_version;
    Json index = {{"formatVersion", 1},
                  {"game", "minecraft"},
                  {"versionId", v.label},
                  {"name", "Pack " + c.name},
                  {"files", Json::array({{{"downloads", {services_.server().url(mod_path)}},
                                          {"env", {{"client", "required"}, {"server", "required"}}},
                                          {"fileSize", mod.size()},
                                          {"hashes", {{"sha1", sha1_hex(mod)},
                                                      {"sha512", vornic::core::sha_hex(vornic::core::DigestKind::Sha512, mod)}}},
                                          {"path", "mods/standin-mod.jar"}}})},
                  {"dependencies", dependencies}};
    vornic::fakes::write_zip(pack, {{"modrinth.index.json", index.dump(1, '\t')},
                                    {"overrides/config/standin.toml", "enabled = true\n"}});
    const std::string path = "/cdn.modrinth.com/data/PACK/versions/" + v.version_id + "/pack.mrpack";
    services_.server().route(path, status_only(200, read_file(pack)));
    args["downloadUrl"] = services_.server().url(path);
    args["archiveType"] = "mrpack";
    return args;
  }
  // The shape of tests/fixtures/real/packs/manifest.json.
  Json manifest = {{"minecraft", {{"version", v.game},
                                  {"modLoaders", Json::array({{{"id", c.loader + "-" + v.loader_version},
                                                               {"primary", true}}})}}},
                   {"manifestType", "minecraftModpack"},
                   {"manifestVersion", 1},
                   {"name", "Pack " + c.name},
                   {"version", v.label},
                   {"author", ""},
                   {"files", Json::array({{{"projectID", 238222}, {"fileID", 4712866}, {"required", true}}})},
                   {"overrides", "overrides"}};
  vornic::fakes::write_zip(pack, {{"manifest.json", manifest.dump(2)},
                                  {"overrides/config/standin.toml", "enabled = true\n"}});
  const std::string pack_bytes = read_file(pack);
  // Files and the Mod of the CurseForge API in their documented shapes (tests/fakes/service_answers.h).
  auto file_answer = [&](std::uint32_t mod_id, std::uint32_t file_id, const std::string& file_name,
                         const std::string& bytes) {
    const std::string cdn = "/edge.forgecdn.net/files/" + std::to_string(file_id / 1000) + "/" +
                            std::to_string(file_id % 1000) + "/" + file_name;
    services_.server().route(cdn, status_only(200, bytes));
    const vornic::fakes::CurseForgeFile file{file_id, mod_id, file_name, bytes, services_.server().url(cdn), v.game,
                                             c.loader == "neoforge" ? "NeoForge" : "Forge"};
    services_.server().route("/api.curseforge.com/v1/mods/" + std::to_string(mod_id) + "/files/" + std::to_string(file_id),
                             status_only(200, vornic::fakes::curseforge_data(vornic::fakes::curseforge_file(file))));
  };
  file_answer(900001, v.curseforge_file_id, "pack-" + c.name + "-" + v.version_id + ".zip", pack_bytes);
  file_answer(238222, 4712866, "standin-mod.jar", mod);
  // The pack's file is of class 6 (mods).
  services_.server().route("/api.curseforge.com/v1/mods/238222",
                           status_only(200, vornic::fakes::curseforge_data(
                                                vornic::fakes::curseforge_mod(238222, "Stand-in Mod", "standin-mod", 6, 4712866))));
  args["downloadUrl"] = "";
  args["archiveType"] = "curseforge";
  args["curseforgeModId"] = 900001;
  args["curseforgeFileId"] = v.curseforge_file_id;
  return args;
}

std::optional<std::uint32_t> LoaderRoad::prepare_launch(const std::string& instance_name) {
  RunResult loaded = invoke({"get_config"});
  EXPECT_EQ(loaded.exit_code, 0) << loaded.out;
  Json config = Json::parse(loaded.out, nullptr, false);
  if (config.is_discarded()) return std::nullopt;
  std::optional<std::uint32_t> id;
  for (const Json& instance : config["instances"]) {
    if (instance["instance_name"] == instance_name) id = instance["id"].get<std::uint32_t>();
  }
  EXPECT_TRUE(id) << loaded.out;
  config["accounts"] = Json::array({{{"id", "a1"}, {"username", "Steve"}, {"avatar", nullptr},
                                     {"account_type", "offline"}, {"uuid", nullptr}, {"access_token", nullptr}}});
  config["selected_account"]["id"] = "a1";
  config["java"]["max_memory_mb"] = 512;
  config["java"]["auto_memory"] = false;
  RunResult saved = invoke({"save_config_command", Json{{"config", config}}.dump()});
  EXPECT_EQ(saved.exit_code, 0) << saved.out;
  return id;
}

TEST_P(E2eLoaders, PackInstallsAndLaunchesTheLoaderThenAgainOffline) {
  const Case& c = GetParam();
  const Json game = services_.serve_game(c.game);
  const Json loader = serve_loader(c);

  std::string instance_name = "inst-" + c.name;
  if (c.pack == PackKind::Prism) {
    // A Prism instance as Prism writes it (the shapes of tests/fixtures/real/prism).
    instance_name = "prism-inst";
    const fs::path folder = tmp_ / "prism" / "instances" / instance_name;
    write_file(folder / "instance.cfg", "[General]\nConfigVersion=1.2\nname=Prism Fabric\nInstanceType=OneSix\n");
    const Json pack = {{"components", Json::array({{{"cachedName", "Minecraft"},
                                                    {"cachedRequires", Json::array({{{"suggests", "3.3.1"}, {"uid", "org.lwjgl3"}}})},
                                                    {"cachedVersion", c.game}, {"important", true},
                                                    {"uid", "net.minecraft"}, {"version", c.game}},
                                                   {{"cachedName", "Fabric Loader"}, {"cachedVersion", c.loader_version},
                                                    {"uid", "net.fabricmc.fabric-loader"}, {"version", c.loader_version}}})},
                       {"formatVersion", 1}};
    write_file(folder / "minecraft" / "options.txt", "lang:zh_cn\n");
    write_file(folder / "mmc-pack.json", pack.dump(4) + "\n");
  } else if (c.pack == PackKind::Pcl2) {
    // A PCL2 version folder in the launcher's own ".minecraft": the game's document and JAR.
    instance_name = c.game;
    const fs::path folder = tmp_ / "pcl2" / ".minecraft" / "versions" / c.game;
    write_file(folder / (c.game + ".json"), game.dump(2));
    write_file(folder / (c.game + ".jar"), read_file(QUENVAR_STANDIN_JAR));
    write_file(tmp_ / "pcl2" / ".minecraft" / "PCL.ini", read_fixture("real/pcl2/gtnh-privateserver/PCL.ini"));
  } else {
    RunResult installed = invoke({"download_modpack", serve_pack(c).dump()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    EXPECT_EQ(answer_of(installed)["success"], true) << installed.out;
  }
  if (c.pack == PackKind::Prism || c.pack == PackKind::Pcl2) {
    RunResult loaded = invoke({"get_config"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.out;
    Json config = Json::parse(loaded.out);
    config["launcher"]["prism_root_dir"] = (tmp_ / "prism").string();
    config["launcher"]["pcl2_root_dir"] = (tmp_ / "pcl2").string();
    ASSERT_EQ(invoke({"save_config_command", Json{{"config", config}}.dump()}).exit_code, 0);
  }

  const std::optional<std::uint32_t> id = prepare_launch(instance_name);
  ASSERT_TRUE(id);
  RunResult launched;
  std::optional<Report> first;
  ASSERT_NO_FATAL_FAILURE(launch_and_report(*id, launched, first));

  EXPECT_EQ(first->main, c.main_class) << launched.out;
  expect_served_runtime_for(c.game, *first);
  EXPECT_EQ(value_after(first->args, "--username"), "Steve");
  EXPECT_EQ(value_after(first->args, "--uuid"), kSteveUuid);

  // The class path: each library the documents allow on Linux, once, and the client JAR once
  // (never for NeoForge, whose own JARs stand in for it).
  std::multiset<std::string> libraries;
  std::vector<std::string> clients;
  for (const std::string& entry : first->class_path) {
    const auto at = entry.find("/libraries/");
    if (at != std::string::npos) {
      libraries.insert(entry.substr(at + 11));
    } else {
      clients.push_back(entry);
    }
  }
  std::vector<std::pair<std::string, std::string>> documented = document_libraries(game);
  for (const auto& lib : loader_libraries_) documented.push_back(lib);
  if (loader.contains("libraries")) {
    for (const auto& lib : document_libraries(loader)) documented.push_back(lib);
  }
  const std::set<std::string> unique = merged_paths(documented, c.loader != "fabric-loader" && c.loader != "quilt-loader");
  std::vector<std::string> extra, missing;
  std::set_difference(libraries.begin(), libraries.end(), unique.begin(), unique.end(), std::back_inserter(extra));
  std::set_difference(unique.begin(), unique.end(), libraries.begin(), libraries.end(), std::back_inserter(missing));
  EXPECT_TRUE(extra.empty()) << "on the class path beyond the documents (or twice): " << testing::PrintToString(extra);
  EXPECT_TRUE(missing.empty()) << "allowed by the documents but not on the class path: " << testing::PrintToString(missing);
  EXPECT_EQ(clients.size(), c.client_on_class_path ? 1u : 0u) << testing::PrintToString(clients);

  // The command holds the documents' own arguments in their order: the game's and the loader's
  // game arguments among the game's, the loader's JVM arguments before the main class.
  auto plain = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& a : list) {
      if (a.is_string() && a.get<std::string>().find("${") == std::string::npos) out.push_back(a.get<std::string>());
    }
    return out;
  };
  auto in_order = [](const std::vector<std::string>& wanted, const std::vector<std::string>& within) {
    auto at = within.begin();
    for (const std::string& w : wanted) {
      at = std::find(at, within.end(), w);
      if (at == within.end()) return false;
      ++at;
    }
    return true;
  };
  EXPECT_TRUE(in_order(plain(game["arguments"]["game"]), first->args)) << testing::PrintToString(first->args);
  if (loader.contains("arguments")) {
    EXPECT_TRUE(in_order(plain(loader["arguments"].value("game", Json::array())), first->args))
        << testing::PrintToString(first->args);
    std::vector<std::string> jvm = plain(loader["arguments"].value("jvm", Json::array()));
    jvm.push_back(c.main_class);
    EXPECT_TRUE(in_order(jvm, first->command)) << testing::PrintToString(first->command);
  }

  // Nothing of the loader's document twice, but the module openings it repeats on purpose.
  std::vector<std::string> own;
  if (loader.contains("arguments")) {
    for (const char* side : {"jvm", "game"}) {
      for (const Json& a : loader["arguments"].value(side, Json::array())) {
        if (a.is_string()) own.push_back(a.get<std::string>());
      }
    }
  }
  for (const std::string& a : own) {
    if (a == "--add-opens" || a == "--add-exports" || a.find("${") != std::string::npos) continue;
    EXPECT_LE(std::count(first->command.begin(), first->command.end(), a), 1) << a;
  }

  // Again with every service stopped: the kept metadata gives the same command.
  services_.server().stop();
  SCOPED_TRACE("first launch:\n" + launched.out);
  RunResult again;
  std::optional<Report> second;
  ASSERT_NO_FATAL_FAILURE(launch_and_report(*id, again, second));
  EXPECT_EQ(second->command, first->command);
  EXPECT_EQ(second->java, first->java);
}

std::vector<Case> loader_cases() {
  return {
      Case{"vanilla", PackKind::Modrinth, "1.20.1", "", "", "net.minecraft.client.main.Main"},
      Case{"fabric", PackKind::Modrinth, "1.20.1", "fabric-loader", "0.14.21",
           "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      Case{"quilt", PackKind::Modrinth, "1.20.1", "quilt-loader", "0.20.2",
           "org.quiltmc.loader.impl.launch.knot.KnotClient"},
      Case{"forge", PackKind::CurseForge, "1.20.1", "forge", "47.2.0", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
      Case{"neoforge", PackKind::CurseForge, "1.21.1", "neoforge", "21.1.248",
           "cpw.mods.bootstraplauncher.BootstrapLauncher", false},
      Case{"prism_fabric", PackKind::Prism, "1.20.1", "fabric-loader", "0.14.21",
           "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      Case{"pcl2_vanilla", PackKind::Pcl2, "1.20.1", "", "", "net.minecraft.client.main.Main"}};
}

// The rows that meet Java 21, again with every Java of 21 or newer hidden.
std::vector<Case> without_newer_java(const std::vector<Case>& cases) {
  std::vector<Case> rows;
  for (Case c : cases) {
    if (asked_java_major(c.game) < 21) continue;
    c.hide_newer_java = true;
    rows.push_back(std::move(c));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Loaders, E2eLoaders, ::testing::ValuesIn(loader_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(WithoutNewerJava, E2eLoaders, ::testing::ValuesIn(without_newer_java(loader_cases())),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A pack updated to a new loader version (a new game version for vanilla) under each strategy
// that replaces pack files: the next launch starts what the pack now names, not what the
// launcher wrote or copied for the old version.
struct UpdateCase {
  std::string name;
  Case road;  // the pack as first installed
  std::string strategy;
  std::string next_game;
  std::string next_loader_version;
  std::string seen_flag;     // the argument that names the version the game was started with, or
  std::string seen_library;  // the class path entry that does ("{v}": the version)
};

std::ostream& operator<<(std::ostream& out, const UpdateCase& c) { return out << c.name; }

class E2eLoaderUpdates : public LoaderRoad, public ::testing::WithParamInterface<UpdateCase> {
 protected:
  void SetUp() override {
    hide_newer_java_ = GetParam().road.hide_newer_java;
    LoaderRoad::SetUp();
  }

  // Whether the stand-in main was started with loader (or, for vanilla, game) version `v`.
  static bool saw(const UpdateCase& c, const Report& r, const std::string& v) {
    if (!c.seen_flag.empty()) return value_after(r.args, c.seen_flag) == v;
    const std::string library = replaced(c.seen_library, "{v}", v);
    return std::any_of(r.class_path.begin(), r.class_path.end(),
                       [&](const std::string& entry) { return entry.ends_with("/libraries/" + library); });
  }
};

TEST_P(E2eLoaderUpdates, UpdatedPackLaunchesItsNewLoaderVersion) {
  const UpdateCase& u = GetParam();
  const Case& c = u.road;
  const bool vanilla = c.loader.empty();
  const std::string old_version = vanilla ? c.game : c.loader_version;
  const std::string new_version = vanilla ? u.next_game : u.next_loader_version;
  services_.serve_game(c.game);
  if (u.next_game != c.game) services_.serve_game(u.next_game);
  serve_loader(c);

  RunResult installed = invoke({"download_modpack", serve_pack(c).dump()});
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  ASSERT_EQ(answer_of(installed)["success"], true) << installed.out;
  auto id = prepare_launch("inst-" + c.name);
  ASSERT_TRUE(id);
  RunResult launched;
  std::optional<Report> first;
  ASSERT_NO_FATAL_FAILURE(launch_and_report(*id, launched, first));
  ASSERT_TRUE(saw(u, *first, old_version)) << testing::PrintToString(first->command);
  expect_served_runtime_for(c.game, *first);

  // The next version of the pack, and the loader's documents and installer for its version.
  if (!vanilla) serve_loader(c, new_version);
  Json update = serve_pack(c, PackVersion{u.next_game, u.next_loader_version, "v2", "2.0", 5000002});
  update["updateExisting"] = true;
  update["updateStrategy"] = u.strategy;
  RunResult updated = invoke({"download_modpack", update.dump()});
  ASSERT_EQ(updated.exit_code, 0) << updated.out << updated.err;
  ASSERT_EQ(answer_of(updated)["success"], true) << updated.out;

  id = prepare_launch("inst-" + c.name);
  ASSERT_TRUE(id);
  RunResult again;
  std::optional<Report> second;
  ASSERT_NO_FATAL_FAILURE(launch_and_report(*id, again, second));
  EXPECT_EQ(second->main, c.main_class);
  expect_served_runtime_for(u.next_game, *second);
  EXPECT_TRUE(saw(u, *second, new_version)) << again.out << testing::PrintToString(second->command);
  for (const std::string& part : second->command) {
    EXPECT_EQ(part.find(old_version), std::string::npos) << "the old version still reaches the game: " << part;
  }
}

std::vector<UpdateCase> update_cases() {
  struct Road {
    Case road;
    std::string next_game, next_loader_version, seen_flag, seen_library;
  };
  const Road roads[] = {
      {{"vanilla", PackKind::Modrinth, "1.20.1", "", "", "net.minecraft.client.main.Main"}, "1.21.1", "", "--version", ""},
      {{"fabric", PackKind::Modrinth, "1.20.1", "fabric-loader", "0.14.21",
        "net.fabricmc.loader.impl.launch.knot.KnotClient"},
       "1.20.1", "0.14.22", "", "net/fabricmc/fabric-loader/{v}/fabric-loader-{v}.jar"},
      {{"quilt", PackKind::Modrinth, "1.20.1", "quilt-loader", "0.20.2", "org.quiltmc.loader.impl.launch.knot.KnotClient"},
       "1.20.1", "0.20.3", "", "org/quiltmc/quilt-loader/{v}/quilt-loader-{v}.jar"},
      {{"forge", PackKind::CurseForge, "1.20.1", "forge", "47.2.0", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
       "1.20.1", "47.2.1", "--fml.forgeVersion", ""},
      {{"neoforge", PackKind::CurseForge, "1.21.1", "neoforge", "21.1.248",
        "cpw.mods.bootstraplauncher.BootstrapLauncher", false},
       "1.21.1", "21.1.255", "--fml.neoForgeVersion", ""},
  };
  std::vector<UpdateCase> cases;
  for (const Road& r : roads) {
    for (const char* strategy : {"balanced", "overwrite"}) {
      cases.push_back({r.road.name + "_" + strategy, r.road, strategy, r.next_game, r.next_loader_version, r.seen_flag,
                       r.seen_library});
    }
  }
  return cases;
}

// The updates that meet Java 21 (before or after), again with every Java of 21 or newer hidden.
std::vector<UpdateCase> updates_without_newer_java() {
  std::vector<UpdateCase> rows;
  for (UpdateCase u : update_cases()) {
    if (std::max(asked_java_major(u.road.game), asked_java_major(u.next_game)) < 21) continue;
    u.road.hide_newer_java = true;
    rows.push_back(std::move(u));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Loaders, E2eLoaderUpdates, ::testing::ValuesIn(update_cases()),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(WithoutNewerJava, E2eLoaderUpdates, ::testing::ValuesIn(updates_without_newer_java()),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quenvar
