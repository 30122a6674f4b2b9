#pragma once
// Loopback stand-ins for the game's version services: the manifest, one version document
// ("1.20.1", main class FakeGame, client JAR = the fake game), its asset index and its objects.
// The manifest entry and the document carry every field of the authentic ones
// (tests/fixtures/real/mojang/version_manifest_v2.json, tests/fixtures/real/versions/1.20.1.json):
// the document is the real one with no libraries, the fake game's main class, and every address,
// digest and size describing what this server serves.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fakes/fixtures.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"

namespace vornic::fakes {

inline constexpr const char* kAssetBody = "asset object";

// "/objects/{first two hex digits}/{SHA-1}" of an object's bytes: its address under the objects
// service and its path under "assets".
inline std::string fake_object_path(std::string_view body) {
  return "/objects/" + sha1_hex(body).substr(0, 2) + "/" + sha1_hex(body);
}

inline std::string fake_asset_path() { return fake_object_path(kAssetBody); }

// The bytes of extra object `i` (from 1) of an index served with extra objects.
inline std::string fake_extra_object(std::size_t i) { return "asset object " + std::to_string(i); }

// Routes everything on `server` and returns the version document (the instance keeps a copy).
// The asset index lists the one object at fake_asset_path(), and `extra_objects` more
// ("icons/extra-{i}.png", fake_extra_object(i)).
inline std::string serve_fake_version(FakeHttpServer& server, const std::string& client_jar,
                                      std::size_t extra_objects = 0) {
  using Json = nlohmann::ordered_json;
  // `{"sha1", "size", "url"}` of bytes served at `path`.
  auto served = [&server](const std::string& path, const std::string& bytes) {
    server.route(path, status_only(200, bytes));
    return Json{{"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", server.url(path)}};
  };
  Json objects = Json::object();
  std::size_t object_bytes = 0;
  auto object = [&](const std::string& name, const std::string& body) {
    objects[name] = {{"hash", sha1_hex(body)}, {"size", body.size()}};
    object_bytes += body.size();
    server.route(fake_object_path(body), status_only(200, body));
  };
  object("icons/a.png", kAssetBody);
  for (std::size_t i = 1; i <= extra_objects; ++i) object("icons/extra-" + std::to_string(i) + ".png", fake_extra_object(i));
  const std::string index = Json{{"objects", objects}}.dump();

  Json doc = Json::parse(read_fixture("real/versions/1.20.1.json"));
  Json asset_index = served("/indexes/5.json", index);
  doc["assetIndex"] = {{"id", "5"}, {"sha1", asset_index["sha1"]}, {"size", asset_index["size"]},
                       {"totalSize", index.size() + object_bytes}, {"url", asset_index["url"]}};
  doc["downloads"] = {{"client", served("/client.jar", client_jar)},
                      {"client_mappings", served("/client.txt", "# client mappings\n")},
                      {"server", served("/server.jar", "server jar")},
                      {"server_mappings", served("/server.txt", "# server mappings\n")}};
  Json log_file = served("/client-1.12.xml", "<Configuration/>\n");
  doc["logging"]["client"]["file"] = {{"id", "client-1.12.xml"}, {"sha1", log_file["sha1"]},
                                      {"size", log_file["size"]}, {"url", log_file["url"]}};
  doc["libraries"] = Json::array();
  doc["mainClass"] = "FakeGame";
  const std::string document = doc.dump(2);
  server.route("/v1/1.20.1.json", status_only(200, document));

  const Json real_manifest = Json::parse(read_fixture("real/mojang/version_manifest_v2.json"));
  Json entry;
  for (const Json& v : real_manifest["versions"]) {
    if (v["id"] == "1.20.1") entry = v;
  }
  entry["url"] = server.url("/v1/1.20.1.json");
  entry["sha1"] = sha1_hex(document);
  const Json manifest = {{"latest", {{"release", "1.20.1"}, {"snapshot", "1.20.1"}}}, {"versions", Json::array({entry})}};
  server.route("/mc/game/version_manifest_v2.json", status_only(200, manifest.dump(2)));
  return document;
}

}  // namespace vornic::fakes
