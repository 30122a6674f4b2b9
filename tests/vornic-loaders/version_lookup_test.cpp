/*
 * Drives fetch_vanilla_metadata against a fake HTTP server that serves a version manifest and one
 * version document. The manifest is built per server, so its single entry points at that server's
 * document path and carries the SHA-1 of the exact document bytes. The tests expect the lookup to
 * find the requested id in the manifest, fetch the named document and check its digest. They
 * compare either the parsed fields or the error kind and the start of its text. A stop token
 * stopped before the call must give a cancelled result.
 */
#include "vornic-loaders/vanilla/version_lookup.h"

#include <gtest/gtest.h>

#include "tests/fakes/test_http_client.h"
#include "tests/fakes/http_fake.h"
#include "vornic-core/sha.h"

namespace vornic::loaders::vanilla {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;

// The minimal accepted document. Its digest is computed from these bytes at run time, so an edit
// here keeps the manifest in step.
const std::string kDocument =
    R"({"id": "1.20.1", "mainClass": "a.Main", "type": "release", "releaseTime": "r",
  "time": "t", "assets": "5", "assetIndex": {"id": "5", "sha1": "0123456789abcdef0123456789abcdef01234567",
  "size": 1, "url": "http://127.0.0.1/5.json"}, "downloads": {}, "libraries": []})";

// Needs an existing server because the entry's url must carry that server's own address. doc_sha1
// lets a caller name the digest of whatever bytes the document route serves.
std::string manifest_naming_document(const FakeHttpServer& server, const std::string& doc_sha1) {
  return R"({"latest": {"release": "1.20.1", "snapshot": "1.20.1"}, "versions": [
    {"id": "1.20.1", "type": "release", "url": ")" +
         server.url("/v1/1.20.1.json") + R"(", "time": "t", "releaseTime": "r", "sha1": ")" + doc_sha1 +
         R"(", "complianceLevel": 1}]})";
}

// Points the manifest and asset object locations at the fake server and uses the shared test HTTP
// client, with the host platform taken from an x86_64 machine.
VanillaEnvironment environment(const FakeHttpServer& server) {
  VanillaEnvironment env;
  env.client = &fakes::test_http_client();
  env.host = platform::host_platform_for_machine("x86_64");
  env.version_manifest = server.url("/mc/game/version_manifest_v2.json");
  env.asset_objects = server.url("/objects");
  return env;
}

// name is assigned before game_version is moved from the parameter. The reverse order would copy a
// moved-from string into name.
VersionDescriptor vanilla_descriptor(std::string game_version) {
  VersionDescriptor d;
  d.name = game_version;
  d.game_version = std::move(game_version);
  return d;
}

TEST(VersionLookup, FetchesTheDocumentTheManifestNames) {
  FakeHttpServer server;
  server.route("/mc/game/version_manifest_v2.json",
               fakes::status_only(200, manifest_naming_document(server, core::sha_hex(core::DigestKind::Sha1, kDocument))));
  server.route("/v1/1.20.1.json", fakes::status_only(200, kDocument));
  auto doc = fetch_vanilla_metadata(vanilla_descriptor("1.20.1"), environment(server), {});
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->id, "1.20.1");
  EXPECT_EQ(doc->main_class, "a.Main");
}

TEST(VersionLookup, FailuresGiveTheirKinds) {
  struct Case {
    std::string_view name;
    std::string game_version;
    FakeResponse manifest_answer;  // body "GOOD" stands for the manifest naming the document's true digest
    FakeResponse document_answer;
    QueryErrorKind kind;
    std::string_view text_start;
  };
  const std::string good_sha = core::sha_hex(core::DigestKind::Sha1, kDocument);
  // A single trailing space on the document changes its SHA-1, so it no longer matches the
  // manifest. Like an error status, this is expected as a Network error. A 404 manifest with an
  // HTML body surfaces as a decoding failure of Network kind.
  const Case cases[] = {
      {"unknown version", "1.20.2", fakes::status_only(200, "GOOD"), fakes::status_only(200, kDocument),
       QueryErrorKind::VersionNotFound, "Version '1.20.2' not found in manifest"},
      {"version differing in case", "1.20.1-PRE", fakes::status_only(200, "GOOD"),
       fakes::status_only(200, kDocument), QueryErrorKind::VersionNotFound, "Version '1.20.1-PRE' not found"},
      {"manifest answered with an error page", "1.20.1", fakes::status_only(404, "<html>not here</html>"),
       fakes::status_only(200, kDocument), QueryErrorKind::Network,
       "Network error: error decoding response body"},
      {"document answered with an error page", "1.20.1", fakes::status_only(200, "GOOD"),
       fakes::status_only(500, "oops"), QueryErrorKind::Network, "Network error: version document from "},
      {"document altered on its way", "1.20.1", fakes::status_only(200, "GOOD"),
       fakes::status_only(200, kDocument + " "), QueryErrorKind::Network,
       "Network error: version document from "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, since the manifest text depends on each server's url and routes
    // must not carry over between cases.
    FakeHttpServer server;
    FakeResponse m = c.manifest_answer;
    // Replaces the placeholder only now, because the manifest needs this case's server url.
    if (m.body == "GOOD") m.body = manifest_naming_document(server, good_sha);
    server.route("/mc/game/version_manifest_v2.json", m);
    server.route("/v1/1.20.1.json", c.document_answer);
    auto doc = fetch_vanilla_metadata(vanilla_descriptor(c.game_version), environment(server), {});
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, c.kind);
    // Only the start of the text is compared, since what follows can include the server-specific
    // url.
    EXPECT_EQ(doc.error().text().substr(0, c.text_start.size()), c.text_start) << doc.error().text();
  }
}

// No routes are registered, and the stop is requested before the call, so the result must be
// Cancelled.
TEST(VersionLookup, AStoppedLookupReportsCancelled) {
  FakeHttpServer server;
  std::stop_source stop;
  stop.request_stop();
  auto doc = fetch_vanilla_metadata(vanilla_descriptor("1.20.1"), environment(server), stop.get_token());
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind, QueryErrorKind::Cancelled);
}

}  // namespace
}  // namespace vornic::loaders::vanilla
