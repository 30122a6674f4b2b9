#pragma once
// Loopback stand-ins of every service a modded install and launch meets: the game's version
// manifest, version documents, libraries and assets; the Fabric and Quilt metadata services and
// their Mavens; the NeoForge and Forge Mavens with installer JARs; the CurseForge API and CDN;
// Modrinth's file host. Documents are the authentic ones of tests/fixtures with every address
// moved onto one loopback server (path "/{real host}/{real path}") and the digests and sizes of
// the files served instead: small archives, and the stand-in JAR for the archives that carry a
// main class.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/service_answers.h"

namespace quenvar::e2e {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using vornic::fakes::md5_hex;
using vornic::fakes::sha1_hex;
// "group:artifact:version[:classifier]" as a Maven path.
std::string maven_path(std::string_view coordinate);
// A small archive whose one entry names `label`, so each library has bytes of its own.
std::string library_archive(std::string_view label);

class LoaderServices {
 public:
  // `standin_jar`: the bytes served for the client JAR and every loader library that holds the
  // main class Java starts.
  explicit LoaderServices(std::string standin_jar);

  vornic::fakes::FakeHttpServer& server() { return server_; }
  // A `ServiceEndpoints` JSON whose every key points at the server.
  Json endpoints() const;

  // Serves the manifest and the document of `game` (a document of tests/fixtures/real/versions)
  // with its client JAR, libraries, log configuration and a one-object asset index. Gives the
  // document as served.
  Json serve_game(const std::string& game);
  // Serves a Fabric-style loader profile (libraries as name + Maven base) at `path`.
  Json serve_profile(const std::string& path, Json profile);
  // Moves the addresses of a loader document onto the server and serves what they name.
  Json rehost(Json document);
  // The bytes at `path` and, beside them, "{path}.sha1" with their SHA-1, as a Maven publishes.
  void serve_with_sha1(const std::string& path, const std::string& bytes);

  // Every library path this server hands out, with the bytes it serves there.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::string route_address(const std::string& address, const std::string& bytes);
  std::string bytes_for(const std::string& path) const;
  void rehost_value(Json& value);

  vornic::fakes::FakeHttpServer server_;
  std::string standin_jar_;
  std::map<std::string, std::string> files_;
  Json manifest_;
};

}  // namespace quenvar::e2e
