/*
 * Builds fake download services for a game install and loader setup, all served by one loopback
 * FakeHttpServer. Recorded documents are rewritten so that https addresses point at server paths
 * of the form /host/path, and each rewritten address gets a route with generated bytes whose
 * digests and size are written back into the document. endpoints() tells the launcher where each
 * service lives on that server. serve_game publishes a version with its client jar, asset index,
 * log configuration, Java runtime and manifest entry; serve_profile and rehost do the same for
 * loader profiles, recording library files in files_.
 */
#include "tests/tools/loader_services.h"

#include <stdexcept>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fake_java.h"
#include "tests/fakes/fake_runtime_archive.h"
#include "tests/fakes/fixtures.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::fakes {

using Json = nlohmann::ordered_json;

// Turns group:artifact:version[:classifier] into a repository path: a.b:c:1.0 gives
// a/b/c/1.0/c-1.0.jar and a.b:c:1.0:x gives a/b/c/1.0/c-1.0-x.jar. Fewer than three parts throws;
// parts after the fourth are ignored.
std::string maven_path(std::string_view coordinate) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : coordinate) {
    if (c == ':') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  if (parts.size() < 3) throw std::runtime_error("not a Maven coordinate: " + std::string(coordinate));
  std::string group = parts[0];
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  std::string file = parts[1] + "-" + parts[2] + (parts.size() > 3 ? "-" + parts[3] : "") + ".jar";
  return group + "/" + parts[1] + "/" + parts[2] + "/" + file;
}

// Builds a real zip in a temporary folder with one entry holding the label, so each library is a
// valid archive whose bytes differ by label.
std::string library_archive(std::string_view label) {
  ScopedTempDir dir;
  const fs::path path = dir / "library.jar";
  write_zip(path, {{"standin.txt", std::string(label)}});
  return read_file(path);
}

namespace {

// The path of an absolute address ("https://host/a/b" -> "/host/a/b").
std::string hosted_path(const std::string& address) {
  // Everything after :// is kept, including any query; text without a scheme throws.
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) throw std::runtime_error("not an address: " + address);
  return "/" + address.substr(scheme + 3);
}

// Jars under these folders are answered with the constructor's jar instead of a generated archive.
bool carries_main_class(const std::string& path) {
  for (std::string_view marker : {"/fabric-loader/", "/quilt-loader/", "/bootstraplauncher/"}) {
    if (path.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Only digest keys the object already has are overwritten, so its shape is kept: an object with
// sha1 and size but no md5 gets just those two.
void set_digests(Json& object, const std::string& bytes) {
  if (object.contains("sha1")) object["sha1"] = sha1_hex(bytes);
  if (object.contains("size")) object["size"] = bytes.size();
  if (object.contains("md5")) object["md5"] = md5_hex(bytes);
  if (object.contains("sha256")) object["sha256"] = sha256_hex(bytes);
  if (object.contains("sha512")) object["sha512"] = sha512_hex(bytes);
}

// Every address in `value` moved onto `server` (nothing is served there unless routed).
void move_addresses(Json& value, const FakeHttpServer& server) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.starts_with("https://")) value = server.url(hosted_path(text));
    return;
  }
  if (!value.is_structured()) return;
  for (auto& [key, item] : value.items()) move_addresses(item, server);
}

}  // namespace

// The version manifest is parsed once; serve_game edits it and republishes it whole after each
// game.
LoaderServices::LoaderServices(std::string standin_jar, fs::path machine_java)
    : standin_jar_(std::move(standin_jar)),
      machine_java_(std::move(machine_java)),
      manifest_(Json::parse(read_fixture("real/mojang/version_manifest_v2.json"))) {}

Json LoaderServices::endpoints() const {
  auto at = [&](std::string_view path) { return server_.url(path); };
  Json e = {{"version_manifest", at("/piston-meta.mojang.com/mc/game/version_manifest_v2.json")},
            {"asset_objects", at("/resources.download.minecraft.net")},
            {"libraries", at("/libraries.minecraft.net")},
            {"maven_central", at("/repo1.maven.org/maven2")},
            {"fabric_meta", at("/meta.fabricmc.net")},
            {"quilt_meta", at("/meta.quiltmc.org")},
            {"neoforge_maven", at("/maven.neoforged.net/releases")},
            {"forge_maven", at("/maven.minecraftforge.net")},
            {"curseforge_api", at("/api.curseforge.com")},
            {"curseforge_cdn", at("/edge.forgecdn.net")},
            {"launcher_api", at("/launcher-api")}};
  e["adoptium_api"] = at("/api.adoptium.net");
  // Java comes from Temurin alone, and nobody signs in: these answer 404.
  for (const char* key : {"azul_api", "foojay_api", "graalvm_download", "microsoft_login", "xbox_user_auth",
                          "xbox_xsts", "minecraft_services"}) {
    e[key] = at("/unused");
  }
  return e;
}

// Loader jars get the constructor's jar, other jars a zip labelled with their path, anything else
// text built from the path, so files at different paths get different bytes and digests.
std::string LoaderServices::bytes_for(const std::string& path) const {
  if (carries_main_class(path)) return standin_jar_;
  if (path.ends_with(".jar")) return library_archive(path);
  return "stand-in " + path;
}

std::string LoaderServices::route_address(const std::string& address, const std::string& bytes) {
  // The route keeps the original address's host and path under the server, so the returned URL
  // differs only in where it points.
  const std::string path = hosted_path(address);
  server_.route(path, status_only(200, bytes));
  return server_.url(path);
}

void LoaderServices::serve_with_sha1(const std::string& path, const std::string& bytes) {
  server_.route(path, status_only(200, bytes));
  server_.route(path + ".sha1", status_only(200, sha1_hex(bytes)));
}

void LoaderServices::serve_java_runtime(unsigned major) {
  // Each major version is served once; insert reports a repeat and the call returns.
  if (!java_majors_.insert(major).second) return;
  const std::string version = std::to_string(major) + ".0.5";
  FakeJava java = openjdk_printing(version);
  java.runs = machine_java_;
  const std::string archive = fake_runtime_tar_gz("jdk-" + version + "+11-jre", java, version);
  // The same recorded release list is reused for every major version, with its major number
  // rewritten.
  Json releases = Json::parse(read_fixture("real/java/adoptium-java17.json"));
  move_addresses(releases, server_);
  for (Json& release : releases) {
    release["version_data"]["major"] = major;
    for (Json& binary : release["binaries"]) {
      // Only Linux JRE binaries get a route, one per architecture, all serving the same archive.
      if (binary["os"] != "linux" || binary["image_type"] != "jre") continue;
      const std::string path = "/api.adoptium.net/v3/binary/latest/" + std::to_string(major) + "/ga/linux/" +
                               binary["architecture"].get<std::string>() + "/jre/hotspot/normal/eclipse";
      server_.route(path, status_only(200, archive));
      Json& package = binary["package"];
      package["link"] = server_.url(path);
      package["checksum"] = sha256_hex(archive);
      package["size"] = archive.size();
    }
  }
  server_.route("/api.adoptium.net/v3/assets/feature_releases/" + std::to_string(major) + "/ga",
                status_only(200, releases.dump()));
}

// Walks arrays and objects depth first; an object with an https url gets it rerouted and its
// digests filled before its own members are walked, so nested objects with url fields are handled
// too.
void LoaderServices::rehost_value(Json& value) {
  if (value.is_array()) {
    for (Json& item : value) rehost_value(item);
    return;
  }
  if (!value.is_object()) return;
  if (auto url = value.find("url"); url != value.end() && url->is_string()) {
    const std::string address = url->get<std::string>();
    if (address.starts_with("https://")) {
      if (address.ends_with("/") && value.contains("name") && !value.contains("downloads")) {
        // A Maven base beside a coordinate: the file lies at the coordinate's path under it.
        const std::string path = maven_path(value["name"].get<std::string>());
        const std::string bytes = bytes_for(path);
        files_[path] = bytes;
        route_address(address + path, bytes);
        *url = server_.url(hosted_path(address));
        set_digests(value, bytes);
      } else {
        // Without a path field the bytes are chosen by the address's hosted path and nothing is
        // recorded in files_.
        const std::string path = value.contains("path") ? value["path"].get<std::string>() : hosted_path(address);
        const std::string bytes = bytes_for(path);
        if (value.contains("path")) files_[path] = bytes;
        *url = route_address(address, bytes);
        set_digests(value, bytes);
      }
    }
  }
  for (auto& [key, item] : value.items()) rehost_value(item);
}

Json LoaderServices::rehost(Json document) {
  rehost_value(document);
  return document;
}

Json LoaderServices::serve_profile(const std::string& path, Json profile) {
  profile = rehost(std::move(profile));
  // The rehosted profile is what gets served, so the fetched copy already points at the server.
  server_.route(path, status_only(200, profile.dump()));
  return profile;
}

Json LoaderServices::serve_game(const std::string& game) {
  Json doc = Json::parse(read_fixture("real/versions/" + game + ".json"));
  // The runtime for the version's Java major version is served before anything else.
  serve_java_runtime(doc["javaVersion"]["majorVersion"].get<unsigned>());
  Json& client = doc["downloads"]["client"];
  client["url"] = route_address(client["url"].get<std::string>(), standin_jar_);
  set_digests(client, standin_jar_);

  const std::string object = "icon bytes";
  const std::string hash = sha1_hex(object);
  // Asset objects are stored under the first two hex digits of their sha1, then the full hash.
  server_.route("/resources.download.minecraft.net/" + hash.substr(0, 2) + "/" + hash, status_only(200, object));
  const std::string index =
      Json{{"objects", {{"icons/icon_16x16.png", {{"hash", hash}, {"size", object.size()}}}}}}.dump();
  Json& asset_index = doc["assetIndex"];
  asset_index["url"] = route_address(asset_index["url"].get<std::string>(), index);
  asset_index["totalSize"] = object.size();
  set_digests(asset_index, index);

  Json& log_file = doc["logging"]["client"]["file"];
  const std::string log_config = "<Configuration status=\"WARN\"></Configuration>\n";
  log_file["url"] = route_address(log_file["url"].get<std::string>(), log_config);
  set_digests(log_file, log_config);
  // After the explicit routes, rehost covers the libraries and any other https url left in the
  // document.
  doc = rehost(std::move(doc));

  const std::string text = doc.dump(2);
  // The version file's path embeds the sha1 of the exact text served, and the manifest entry gets
  // the same sha1, so a check of the fetched text matches.
  const std::string path = "/piston-meta.mojang.com/v1/packages/" + sha1_hex(text) + "/" + game + ".json";
  server_.route(path, status_only(200, text));
  // Only the entry with this id changes; other versions keep the addresses from the fixture.
  for (Json& entry : manifest_["versions"]) {
    if (entry["id"] == game) {
      entry["url"] = server_.url(path);
      entry["sha1"] = sha1_hex(text);
    }
  }
  server_.route("/piston-meta.mojang.com/mc/game/version_manifest_v2.json", status_only(200, manifest_.dump(2)));
  return doc;
}

}  // namespace vornic::fakes
