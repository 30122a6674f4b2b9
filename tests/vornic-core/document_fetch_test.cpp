/*
 * Checks fetch_document and the client's content-decoding switch against a fake server.
 * fetch_document hands a body to the sink whatever the status, and fills the report and header
 * list. It shows validators the declared length first, so a refusal there leaves the sink empty.
 * With decoding off, the client sends no Accept-Encoding and returns the body as sent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fakes/http_fake.h"
#include "vornic-core/download.h"

namespace vornic::core {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;

// Records the declared length it is shown and refuses anything over `cap`.
class CapValidator final : public Validator {
 public:
  explicit CapValidator(std::uint64_t cap) : cap_(cap) {}
  std::optional<std::uint64_t> declared;
  void reset() override {}
  // Fails with the Checksum kind, and its message reaches the caller unchanged, as the second
  // fetch below shows.
  Result<void> check_declared_length(std::uint64_t d) override {
    declared = d;
    if (d > cap_) return fail(ErrorKind::Checksum, "declared too large");
    return {};
  }
  Result<void> update(std::span<const std::byte>) override { return {}; }
  Result<void> finish() override { return {}; }

 private:
  std::uint64_t cap_;
};

TEST(FetchDocument, TakesAnyStatusAndShowsValidatorsTheDeclaredLength) {
  FakeHttpServer server;
  server.route("/missing", FakeResponse(404, "gone"));
  FakeResponse big(500, "x");
  big.declared_length = 5000;
  server.route("/big", big);
  HttpClient client(HttpClientSettings{});

  MemorySink sink;
  CapValidator cap(100);
  Validator* validators[] = {&cap};
  TransferReport report;
  std::vector<HttpHeader> headers;
  ASSERT_TRUE(fetch_document(client, Request{server.url("/missing"), {}}, sink, validators, {}, &report, &headers));
  EXPECT_EQ(report.status, 404);
  EXPECT_EQ(sink.data(), "gone");
  // The 404 page's length, 4 bytes for "gone", still reaches validators, since any status is
  // taken.
  EXPECT_EQ(cap.declared, 4u);
  EXPECT_FALSE(headers.empty());

  MemorySink big_sink;
  // The declared 5000 bytes exceed the cap of 100, so the fetch fails before any byte of the 500
  // response is written.
  auto refused = fetch_document(client, Request{server.url("/big"), {}}, big_sink, validators);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "declared too large");
  EXPECT_EQ(big_sink.data(), "");
}

TEST(FetchDocument, WithoutDecodingTheBodyArrivesAsSent) {
  FakeHttpServer server;
  // Not really gzip: a client that decoded would fail on it.
  FakeResponse encoded(200, "raw bytes");
  encoded.headers = {{"Content-Encoding", "gzip"}};
  server.route("/encoded", encoded);
  HttpClientSettings settings;
  settings.decode_content = false;
  HttpClient plain(settings);
  auto got = plain.get(server.url("/encoded"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->body, "raw bytes");
  EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "");

  HttpClient decoding(HttpClientSettings{});
  EXPECT_FALSE(decoding.get(server.url("/encoded")));
  EXPECT_NE(server.requests().back().header("Accept-Encoding"), "");
}

}  // namespace
}  // namespace vornic::core
