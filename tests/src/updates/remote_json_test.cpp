/*
 * Calls fetch_remote_json against a local fake HTTP server and checks either the JSON returned or
 * the exact error text for each way a request can fail. The client is built from
 * remote_json_client_settings. These settings send a JSON Accept header and the launcher's
 * User-Agent, follow redirects on loopback, and refuse plain http to other hosts and schemes other
 * than http or https. The size cap kRemoteJsonLimit applies both to an announced Content-Length
 * and to the bytes actually read, with a different message for each.
 */
#include "src/updates/remote_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/http_fake.h"

namespace quenvar::updates {
namespace {

using vornic::fakes::FakeHttpServer;
using vornic::fakes::FakeResponse;

TEST(RemoteJson, AnswersEachResponseShapeWithItsText) {
  FakeHttpServer server;
  // A JSON string exactly kRemoteJsonLimit bytes long: two quotes plus limit minus two letters.
  // Adding one blank pushes it over.
  const std::string limit_body = "\"" + std::string(kRemoteJsonLimit - 2, 'a') + "\"";
  FakeResponse huge_error(500, "{}");
  // The announced length is far over the cap while the real body is tiny, so the error shows the
  // length is judged before the 500 status.
  huge_error.declared_length = 20'000'000;
  FakeResponse latin1(200, "{}");
  latin1.headers = {{"Content-Type", "application/json; charset=ISO-8859-1"}};
  // The body is the Latin-1 byte for é. The expected result holds its UTF-8 form, so the declared
  // charset must be used to decode.
  latin1.body = "\"caf\xe9\"";
  server.route("/ok", FakeResponse(200, R"({"news":[1,2]})"));
  server.route("/null", FakeResponse(200, "null"));
  server.route("/text", FakeResponse(200, "<html>"));
  server.route("/blank404", FakeResponse(404, "  \n"));
  server.route("/body404", FakeResponse(404, " missing \n"));
  server.route("/huge500", huge_error);
  server.route("/exact", FakeResponse(200, limit_body));
  server.route("/over", FakeResponse(200, limit_body + " "));
  FakeResponse over_chunked(200, limit_body + " ");
  // A chunked reply announces no length, so the overflow shows only while reading and gets the
  // streamed message.
  over_chunked.chunked = true;
  server.route("/over-chunked", over_chunked);
  server.route("/latin1", latin1);
  server.route("/to-ok", vornic::fakes::redirect_to("/ok"));

  struct Case {
    std::string_view name;
    std::string url;
    std::string expected;  // the JSON, or the error text
    bool is_error;
  } cases[] = {
      {"document", server.url("/ok"), R"({"news":[1,2]})", false},
      {"JSON null", server.url("/null"), "null", false},
      {"blanks around the address", "  " + server.url("/ok") + " ", R"({"news":[1,2]})", false},
      {"redirect on loopback", server.url("/to-ok"), R"({"news":[1,2]})", false},
      {"charset of the response", server.url("/latin1"), "\"caf\xc3\xa9\"", false},
      {"exactly the cap", server.url("/exact"), limit_body, false},
      {"not JSON", server.url("/text"), "解析 " + server.url("/text") + " 的 JSON 失败: expected value at line 1 column 1",
       true},
      {"404 blank body", server.url("/blank404"), "请求 " + server.url("/blank404") + " 失败，HTTP 404 Not Found", true},
      {"404 with body", server.url("/body404"), "请求 " + server.url("/body404") + " 失败，HTTP 404 Not Found：missing",
       true},
      {"announced size before status", server.url("/huge500"), "Remote JSON response is too large", true},
      {"one byte over, announced", server.url("/over"), "Remote JSON response is too large", true},
      {"one byte over, streamed", server.url("/over-chunked"), "Remote JSON response exceeded size limit", true},
      {"plain http to another host", "http://192.168.1.2/x", "Plain HTTP requests are only allowed for localhost", true},
      {"ftp", "ftp://127.0.0.1/x", "Request URL must use http or https", true},
  };
  // One client serves every row, so each row depends only on its own route.
  const vornic::core::HttpClient client(remote_json_client_settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fetch_remote_json(client, c.url);
    ASSERT_EQ(!got, c.is_error) << (got ? got->dump() : got.error());
    if (c.is_error) {
      EXPECT_EQ(got.error(), c.expected);
    } else {
      // Compared by dump so that key order and number types must match too.
      EXPECT_EQ(got->dump(), nlohmann::ordered_json::parse(c.expected).dump());
    }
  }
  // The first request is the /ok row's, so these headers are checked on a plain successful fetch.
  EXPECT_EQ(server.requests().front().header("Accept"), "application/json");
  EXPECT_EQ(server.requests().front().header("User-Agent"), "Quenvar/0.0.8");
}

// A failed transfer's text is the step, the address once, then the cause without the transport's
// own lead-in that names the address again.
TEST(RemoteJson, EachTransferFailureNamesTheAddressOnce) {
  FakeHttpServer server;
  FakeResponse lying(200, "{\"a\":1}");
  // Content-Length claims 100 bytes but only 7 arrive, so reading the body fails after a 200
  // status.
  lying.declared_length = 100;
  server.route("/lying", lying);
  server.route("/to-foreign", vornic::fakes::redirect_to("http://updates.example.invalid/x.json"));
  std::string closed;
  {
    // The server is destroyed at the end of this block, leaving an address whose port no longer
    // listens.
    FakeHttpServer gone;
    closed = gone.url("/news.json");
  }

  struct Case {
    std::string_view name;
    std::string url;
    std::string lead;  // the text up to the cause
    std::string cause;  // the whole cause, or empty when it is the transport's own words
  } cases[] = {
      {"redirect that leaves the policy", server.url("/to-foreign"), "请求 " + server.url("/to-foreign") + " 失败: ",
       "Plain HTTP requests are only allowed for localhost"},
      {"short body", server.url("/lying"), "读取 " + server.url("/lying") + " 响应失败: ", ""},
      {"closed port", closed, "请求 " + closed + " 失败: ", ""},
  };
  const vornic::core::HttpClient client(remote_json_client_settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fetch_remote_json(client, c.url);
    ASSERT_FALSE(got);
    ASSERT_TRUE(got.error().starts_with(c.lead)) << got.error();
    std::string cause = got.error().substr(c.lead.size());
    EXPECT_FALSE(cause.empty());
    EXPECT_EQ(cause.find("http://"), std::string::npos) << cause;
    if (!c.cause.empty()) {
      EXPECT_EQ(cause, c.cause);
    }
  }
}

}  // namespace
}  // namespace quenvar::updates
