/*
 * Builds routes on a FakeHttpServer whose recorded sha1 and size values are computed from the
 * served bodies, so a client that checks them against the downloads matches. The manifest embeds
 * the version document's digest and the document embeds the index's, so the bodies are built in
 * that order.
 */
#pragma once
// The game's version services on a loopback fake: a manifest listing one game version, its small
// version document (two libraries, arguments of both kinds) and an empty asset index.

#include <string>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"

namespace vornic::fakes {

// Each library's sha1 is taken from its path text, not from any served body, and its size is fixed
// at 1; the url points under /libraries/ on the same server.
inline std::string vanilla_library_json(const FakeHttpServer& server, const std::string& name,
                                        const std::string& path) {
  return R"({"name": ")" + name + R"(", "downloads": {"artifact": {"path": ")" + path + R"(", "sha1": ")" +
         sha1_hex(path) + R"(", "size": 1, "url": ")" + server.url("/libraries/" + path) + R"("}}})";
}

// Serves everything under `server` and gives the manifest's address.
inline std::string serve_vanilla(FakeHttpServer& server, const std::string& game_version) {
  // The index text is fixed first because the version document embeds its digest and byte length.
  const std::string index = R"({"objects": {}})";
  server.route("/assets/5.json", status_only(200, index));
  // The client download's sha1 is that of the text client, and its size 6 is that text's length.
  const std::string doc =
      R"({"id": ")" + game_version + R"(", "type": "release", "mainClass": "net.minecraft.client.main.Main",
      "releaseTime": "r", "time": "t", "assets": "5",
      "assetIndex": {"id": "5", "sha1": ")" + sha1_hex(index) + R"(", "size": )" + std::to_string(index.size()) +
      R"(, "totalSize": 0, "url": ")" + server.url("/assets/5.json") + R"("},
      "downloads": {"client": {"sha1": ")" + sha1_hex("client") + R"(", "size": 6, "url": ")" +
      server.url("/client.jar") + R"("}},
      "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
      "arguments": {"game": ["--username", "${auth_player_name}"], "jvm": ["-Djava.library.path=${natives_directory}"]},
      "libraries": [)" + vanilla_library_json(server, "org.ow2.asm:asm:9.3", "org/ow2/asm/asm/9.3/asm-9.3.jar") + ", " +
      vanilla_library_json(server, "com.mojang:brigadier:1.1.8", "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar") +
      "]}";
  server.route("/v/" + game_version + ".json", status_only(200, doc));
  // Built after doc because it records doc's digest; latest release and snapshot both name the one
  // version.
  const std::string manifest = R"({"latest": {"release": ")" + game_version + R"(", "snapshot": ")" + game_version +
                               R"("}, "versions": [{"id": ")" + game_version + R"(", "type": "release", "url": ")" +
                               server.url("/v/" + game_version + ".json") + R"(", "time": "t", "releaseTime": "r",
                               "sha1": ")" + sha1_hex(doc) + R"(", "complianceLevel": 1}]})";
  server.route("/mc/game/version_manifest_v2.json", status_only(200, manifest));
  return server.url("/mc/game/version_manifest_v2.json");
}

}  // namespace vornic::fakes
