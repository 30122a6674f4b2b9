#pragma once
// Loopback stand-ins for the game's version services: the manifest, one version document
// ("1.20.1", main class FakeGame, client JAR = the fake game), its asset index and one object.
// The manifest entry and the document carry every field of the authentic ones
// (tests/fixtures/real/mojang/version_manifest_v2.json, tests/fixtures/real/versions/1.20.1.json):
// the document is the real one with no libraries, the fake game's main class, and every address,
// digest and size describing what this server serves.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fakes/fixtures.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"

namespace vornic::fakes {

inline constexpr const char* kAssetBody = "asset object";

inline std::string fake_asset_path() {
  return "/objects/" + sha1_hex(kAssetBody).substr(0, 2) + "/" + sha1_hex(kAssetBody);
}

// Routes everything on `server` and returns the version document (the instance keeps a copy).
inline std::string serve_fake_version(FakeHttpServer& server, const std::string& client_jar) {
  using Json = nlohmann::ordered_json;
  // `{"sha1", "size", "url"}` of bytes served at `path`.
  auto served = [&server](const std::string& path, const std::string& bytes) {
    server.route(path, status_only(200, bytes));
    return Json{{"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", server.url(path)}};
  };
  const std::string index = R"({"objects": {"icons/a.png": {"hash": ")" + sha1_hex(kAssetBody) + R"(", "size": )" +
                            std::to_string(std::string_view(kAssetBody).size()) + "}}}";
  server.route(fake_asset_path(), status_only(200, kAssetBody));

  Json doc = Json::parse(read_fixture("real/versions/1.20.1.json"));
  Json asset_index = served("/indexes/5.json", index);
  doc["assetIndex"] = {{"id", "5"}, {"sha1", asset_index["sha1"]}, {"size", asset_index["size"]},
                       {"totalSize", index.size() + std::string_view(kAssetBody).size()}, {"url", asset_index["url"]}};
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
