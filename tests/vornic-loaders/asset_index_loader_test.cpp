/*
 * Tests load_asset_index, which reads or fetches a version's asset index into
 * game_root/assets/indexes/<id>.json. It checks the index against the SHA-1 and size from the
 * version document and gives each object a URL under env.asset_objects. Fixture wires a
 * FakeHttpServer, a temp root, a descriptor, a VanillaMetaData whose asset_index points at the
 * server, and the environment, with id and sha1 defaulting to those of kIndex. Tests cover a
 * missing, intact and damaged index, failed fetches, leftovers of killed fetches, the size bound,
 * and ids or digests that could leave the folder.
 */
#include "vornic-loaders/vanilla/asset_index_loader.h"

#include <gtest/gtest.h>

#include "tests/fakes/test_http_client.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/dead_process.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::loaders::vanilla {
namespace {

namespace fs = std::filesystem;
using fakes::FakeHttpServer;
using fakes::ScopedTempDir;

// One object whose hash is the 40-hex value shown; its URL is built from the first two hex digits
// and the full hash.
const std::string kIndex =
    R"({"objects": {"icons/a.png": {"hash": "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12", "size": 4}}})";

struct Fixture {
  FakeHttpServer server;
  ScopedTempDir root;
  VersionDescriptor descriptor;
  VanillaMetaData doc;
  VanillaEnvironment env;

  // The declared size is kIndex.size(); tests needing another size set doc.asset_index.size
  // afterwards.
  explicit Fixture(std::string id = "17", std::string sha1 = core::sha_hex(core::DigestKind::Sha1, kIndex)) {
    descriptor.name = "1.0";
    descriptor.game_root = root.path();
    // The URL stays /indexes/17.json whatever id is given, so requests() counts fetches even for
    // the escaping ids.
    doc.asset_index = vanilla::AssetIndex{std::move(id), std::move(sha1), kIndex.size(), std::nullopt,
                                          server.url("/indexes/17.json")};
    env.asset_objects = server.url("/objects");
    env.client = &fakes::test_http_client();
  }
  // This path assumes the default id 17.
  fs::path file() const { return root.path() / "assets" / "indexes" / "17.json"; }
  std::size_t requests() const { return server.request_count("/indexes/17.json"); }
};

TEST(AssetIndexLoader, FetchesAMissingIndexOnceAndGivesEveryObjectItsAddress) {
  Fixture f;
  f.server.route("/indexes/17.json", fakes::status_only(200, kIndex));
  auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
  ASSERT_TRUE(assets) << assets.error().text();
  EXPECT_EQ(f.requests(), 1u);
  EXPECT_EQ(fakes::read_file(f.file()), kIndex);
  // Hash ab12… yields objects/ab/ab12…, the first two hex digits forming the folder.
  EXPECT_EQ(assets->objects.at("icons/a.png").url,
            f.server.url("/objects/ab/ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12"));
}

TEST(AssetIndexLoader, AnIntactIndexOnDiskNeedsNoRequest) {
  Fixture f;
  // An intact copy with a matching digest is read without any request.
  fakes::write_file(f.file(), kIndex);
  auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
  ASSERT_TRUE(assets) << assets.error().text();
  EXPECT_EQ(f.requests(), 0u);
  EXPECT_EQ(assets->objects.size(), 1u);
}

TEST(AssetIndexLoader, ADamagedIndexIsFetchedAgain) {
  Fixture f;
  std::string damaged = kIndex;
  // Changing one byte keeps the size but breaks the digest.
  damaged[5] = 'X';
  fakes::write_file(f.file(), damaged);
  f.server.route("/indexes/17.json", fakes::status_only(200, kIndex));
  auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
  ASSERT_TRUE(assets) << assets.error().text();
  EXPECT_EQ(f.requests(), 1u);
  // The fetched index replaces the damaged file.
  EXPECT_EQ(fakes::read_file(f.file()), kIndex);
}

TEST(AssetIndexLoader, FailedFetchesLeaveNoIndexBehind) {
  struct Case {
    std::string_view name;
    fakes::FakeResponse answer;
    std::string text;
  };
  // Errors carry the HTTP status text, and a 200 body with another digest is refused after it is
  // downloaded.
  const Case cases[] = {
      {"not found", fakes::status_only(404, "missing"),
       "Conversion error: Failed to download asset index: HTTP 404 Not Found"},
      {"server error", fakes::status_only(503),
       "Conversion error: Failed to download asset index: HTTP 503 Service Unavailable"},
      {"another file than expected", fakes::status_only(200, R"({"objects": {}})"),
       "Conversion error: Downloaded asset index failed SHA1 verification"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // A stale file is present first, and each failure leaves neither it nor any temporary download
    // file.
    fakes::write_file(f.file(), "stale");
    f.server.route("/indexes/17.json", c.answer);
    auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
    ASSERT_FALSE(assets);
    EXPECT_EQ(assets.error().text(), c.text);
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_EQ(fakes::list_files(f.root.path()), std::vector<std::string>{});  // no temporary file either
  }
}

// A fetch killed mid-download leaves its temporary file beside the index: the next fetch takes
// those of dead processes and leaves a live one's.
TEST(AssetIndexLoader, AFetchTakesWhatAKilledFetchLeft) {
  Fixture f;
  f.server.route("/indexes/17.json", fakes::status_only(200, kIndex));
  const fs::path folder = f.file().parent_path();
  // Temporary files are named <index>.download-<pid>-<n>.tmp; this one uses the id from
  // dead_process_id.
  const fs::path dead = folder / ("17.json.download-" + fakes::dead_process_id() + "-1.tmp");
  // This process's own pid marks the file as a live fetch's, so it must survive.
  const fs::path live = folder / ("17.json.download-" + std::to_string(::getpid()) + "-2.tmp");
  fakes::write_file(dead, "partial");
  fakes::write_file(live, "partial");
  auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
  ASSERT_TRUE(assets) << assets.error().text();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
}

// An index is held to a bound of its own whatever the version document declares: one past it is
// neither fetched nor read, and nothing of it is left in the folder.
TEST(AssetIndexLoader, RefusesAnIndexPastItsBound) {
  // A valid index one byte past the bound, with its true digest.
  std::string large = R"({"objects": {}})";
  // Padding with spaces keeps the JSON valid at kAssetIndexLimit + 1 bytes, which the expected
  // message gives as 10485761.
  large.resize(kAssetIndexLimit + 1, ' ');
  // An answer that runs on past the bound, declared as endless.
  fakes::FakeResponse endless(200, std::string(kAssetIndexLimit + (1u << 20), ' '));
  // Chunked, so the answer gives no length up front.
  endless.chunked = true;
  struct Case {
    std::string_view name;
    std::uint64_t declared;
    std::string sha1;
    std::optional<fakes::FakeResponse> answer;
    std::optional<std::string> on_disk;
    std::string text;
  };
  // In each case the declared size alone refuses the index before any request and before a file on
  // disk is read; a file already there stays.
  const Case cases[] = {
      {"served whole with its digest", large.size(), core::sha_hex(core::DigestKind::Sha1, large),
       fakes::status_only(200, large), std::nullopt,
       "Conversion error: asset index '17' declares 10485761 bytes, more than the 10485760 an index may hold"},
      {"already on disk with its digest", large.size(), core::sha_hex(core::DigestKind::Sha1, large), std::nullopt,
       large, "Conversion error: asset index '17' declares 10485761 bytes, more than the 10485760 an index may hold"},
      {"declared endless", 1000000000000u, core::sha_hex(core::DigestKind::Sha1, kIndex), endless, std::nullopt,
       "Conversion error: asset index '17' declares 1000000000000 bytes, more than the 10485760 an index may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f("17", c.sha1);
    f.doc.asset_index.size = c.declared;
    if (c.answer) f.server.route("/indexes/17.json", *c.answer);
    if (c.on_disk) fakes::write_file(f.file(), *c.on_disk);
    auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
    ASSERT_FALSE(assets);
    EXPECT_EQ(assets.error().text(), c.text);
    // No request is made even where a route exists, since the bound is checked before fetching.
    EXPECT_EQ(f.requests(), 0u);
    const auto left = fakes::list_files(f.root.path());
    EXPECT_EQ(left, c.on_disk ? std::vector<std::string>{"assets/indexes/17.json"} : std::vector<std::string>{});
  }
}

TEST(AssetIndexLoader, RefusesAnIndexIdOrDigestThatCouldEscapeTheFolder) {
  struct Case {
    std::string_view name;
    std::string id;
    std::string sha1;
  };
  // An id with .., an absolute id and a digest that is not 40 hex digits are each refused as a
  // Conversion error before any request.
  const Case cases[] = {
      {"id climbing out", "../../../etc/x", core::sha_hex(core::DigestKind::Sha1, kIndex)},
      {"absolute id", "/tmp/x", core::sha_hex(core::DigestKind::Sha1, kIndex)},
      {"digest not 40 hex digits", "17", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.id, c.sha1);
    f.server.route("/indexes/17.json", fakes::status_only(200, kIndex));
    auto assets = load_asset_index(f.descriptor, f.doc, f.env, {});
    ASSERT_FALSE(assets);
    EXPECT_EQ(assets.error().kind, QueryErrorKind::Conversion);
    EXPECT_EQ(f.requests(), 0u);
  }
}

}  // namespace
}  // namespace vornic::loaders::vanilla
