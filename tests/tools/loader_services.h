#pragma once
// Loopback stand-ins of every service a modded install and launch meets: the game's version
// manifest, version documents, libraries and assets; the Fabric and Quilt metadata services and
// their Mavens; the NeoForge and Forge Mavens with installer JARs; the CurseForge API and CDN;
// Modrinth's file host. Documents are the authentic ones of tests/fixtures with every address
// moved onto one loopback server (path "/{real host}/{real path}") and the digests and sizes of
// the files served instead: small archives, the stand-in JAR for the archives that carry a
// main class, and a Java runtime for the version each game asks for.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fakes/http_fake.h"

namespace vornic::fakes {

namespace fs = std::filesystem;

// "group:artifact:version[:classifier]" as a Maven path.
std::string maven_path(std::string_view coordinate);
// A small archive whose one entry names `label`, so each library has bytes of its own.
std::string library_archive(std::string_view label);

class LoaderServices {
 public:
  // `standin_jar`: the bytes served for the client JAR and every loader library that holds the
  // main class Java starts. `machine_java`: the real java the served runtimes run everything on.
  LoaderServices(std::string standin_jar, fs::path machine_java);

  FakeHttpServer& server() { return server_; }
  // A `ServiceEndpoints` JSON whose every key points at the server.
  nlohmann::ordered_json endpoints() const;

  // Serves the manifest and the document of `game` (a document of tests/fixtures/real/versions)
  // with its client JAR, libraries, log configuration, a one-object asset index and the Java
  // runtime of the major it asks for (serve_java_runtime). Gives the document as served.
  nlohmann::ordered_json serve_game(const std::string& game);
  // Serves a Fabric-style loader profile (libraries as name + Maven base) at `path`.
  nlohmann::ordered_json serve_profile(const std::string& path, nlohmann::ordered_json profile);
  // Moves the addresses of a loader document onto the server and serves what they name.
  nlohmann::ordered_json rehost(nlohmann::ordered_json document);
  // The bytes at `path` and, beside them, "{path}.sha1" with their SHA-1, as a Maven publishes.
  void serve_with_sha1(const std::string& path, const std::string& bytes);
  // Temurin's answer for Java `major` (the Adoptium API's assets of tests/fixtures/real/java, every
  // address moved onto the server) whose Linux JRE packages name one archive served here, with its
  // SHA-256 and size: a runtime whose bin/java answers "-version" as Java `major` and runs
  // everything else on the machine's java.
  void serve_java_runtime(unsigned major);

  // Every library path this server hands out, with the bytes it serves there.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::string route_address(const std::string& address, const std::string& bytes);
  std::string bytes_for(const std::string& path) const;
  void rehost_value(nlohmann::ordered_json& value);

  FakeHttpServer server_;
  std::string standin_jar_;
  fs::path machine_java_;
  std::set<unsigned> java_majors_;
  std::map<std::string, std::string> files_;
  nlohmann::ordered_json manifest_;
};

}  // namespace vornic::fakes
