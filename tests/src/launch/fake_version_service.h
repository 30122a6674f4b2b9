#pragma once
// Loopback stand-ins for the game's version services: the manifest, one version document
// ("1.20.1", main class FakeGame, client JAR = the fake game), its asset index and one object.

#include <string>
#include <string_view>

#include "tests/fakes/http_fake.h"
#include "vornic-core/sha.h"

namespace quenvar::launch::testing {

inline std::string sha1_of(std::string_view s) { return vornic::core::sha_hex(vornic::core::DigestKind::Sha1, s); }

inline constexpr const char* kAssetBody = "asset object";

inline std::string fake_asset_path() {
  return "/objects/" + sha1_of(kAssetBody).substr(0, 2) + "/" + sha1_of(kAssetBody);
}

// Routes everything on `server` and returns the version document (the instance keeps a copy).
inline std::string serve_fake_version(vornic::fakes::FakeHttpServer& server, const std::string& client_jar) {
  using vornic::fakes::status_only;
  const std::string index = R"({"objects": {"icons/a.png": {"hash": ")" + sha1_of(kAssetBody) + R"(", "size": )" +
                            std::to_string(std::string_view(kAssetBody).size()) + "}}}";
  server.route(fake_asset_path(), status_only(200, kAssetBody));
  server.route("/indexes/5.json", status_only(200, index));
  server.route("/client.jar", status_only(200, client_jar));
  const std::string document = R"({"id": "1.20.1", "type": "release", "mainClass": "FakeGame", "releaseTime": "r",
    "time": "t", "assets": "5", "assetIndex": {"id": "5", "sha1": ")" + sha1_of(index) + R"(", "size": )" +
                               std::to_string(index.size()) + R"(, "url": ")" + server.url("/indexes/5.json") + R"("},
    "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
    "downloads": {"client": {"sha1": ")" + sha1_of(client_jar) + R"(", "size": )" +
                               std::to_string(client_jar.size()) + R"(, "url": ")" + server.url("/client.jar") + R"("}},
    "libraries": [],
    "arguments": {
      "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
               "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
               "--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}"],
      "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]}})";
  server.route("/v1/1.20.1.json", status_only(200, document));
  server.route("/mc/game/version_manifest_v2.json",
               status_only(200, R"({"latest": {"release": "1.20.1", "snapshot": "1.20.1"}, "versions": [
      {"id": "1.20.1", "type": "release", "url": ")" + server.url("/v1/1.20.1.json") +
                                    R"(", "time": "t", "releaseTime": "r", "sha1": ")" + sha1_of(document) +
                                    R"(", "complianceLevel": 1}]})"));
  return document;
}

}  // namespace quenvar::launch::testing
