/*
 * Checks serve_asset, compose_page_policy, write_policy and brotli_decode against a fixture table
 * built at build time. The tests cover how request paths map to embedded files, and that non-HTML
 * files come back decoded with a content type and no policy. HTML pages get a
 * Content-Security-Policy built from the base policy plus per-page hashes and nonces. Nonce
 * sources are passed in, so counting_nonces makes nonce values predictable, while random_nonce
 * shows they differ between serves.
 */
#include "src/shell/asset_server.h"

#include <gtest/gtest.h>

#include <regex>

#include "src/shell/app_context.h"

namespace quenvar {

// Generated at build time from tests/src/shell/asset_fixture by the same generator as the launcher's.
const EmbeddedAssetTable& test_assets();

namespace {

// Expected script-src hash tokens, compared verbatim inside policy strings. kAppJsHash appears for
// every HTML page tested here; kDeepLinkInlineHash appears only for the landing page's inline
// script.
constexpr std::string_view kAppJsHash = "'sha256-ZbTpQ1HX2LvYbFO4wTBIGlXQjwLvGplNh8kVJV+1kTg='";
constexpr std::string_view kDeepLinkInlineHash = "'sha256-vbTitujio3xk699+/+4UG/vvm9P14LnUrxez7r6UJhc='";

// Each call makes a fresh counter, so a source yields 1, 2, 3 and so on. The counter lives in a
// shared_ptr, so copies of the returned callable keep drawing from the same count.
NonceSource counting_nonces() {
  auto next = std::make_shared<std::uint64_t>(0);
  return [next] { return ++*next; };
}

TEST(AssetServer, EveryPathYieldsAnAsset) {
  struct Case {
    std::string_view name;
    std::string_view path;
    std::string_view served;
  };
  // The last cases show that no path fails. An unknown path, a malformed escape such as %zz and a
  // path that climbs with .. all end up on index.html, while a valid %2E escape decodes to a dot.
  const Case cases[] = {
      {"root", "/", "index.html"},
      {"empty", "", "index.html"},
      {"page by name", "/index.html", "index.html"},
      {"html added", "/deep-link", "deep-link.html"},
      {"one trailing slash dropped", "/deep-link.html/", "deep-link.html"},
      {"folder index", "/sub", "sub/index.html"},
      {"folder index with slash", "/sub/", "sub/index.html"},
      {"unknown path falls back to the application page", "/missing/path", "index.html"},
      {"script", "/assets/app.js", "assets/app.js"},
      {"percent-encoded name", "/assets/app%2Ejs", "assets/app.js"},
      {"bad percent escape kept", "/assets/%zz", "index.html"},
      {"path that climbs", "/../index.html", "index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty base policy and a new nonce source per case keep the cases independent; only the
    // chosen asset name is checked.
    auto r = serve_asset(test_assets(), {}, c.path, counting_nonces());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, c.served);
  }
}

TEST(AssetServer, DecodesFilesAndGivesTheirTypeWithoutAPolicy) {
  struct Case {
    std::string_view path;
    std::string_view type;
    std::string_view body;
  };
  const Case cases[] = {
      {"/assets/app.js", "text/javascript", "console.log(\"app\");"},
      {"/assets/style.css", "text/css", "body { color: red; }\n"},
      {"/assets/logo.png", "image/png", "\x89PNG\r\n\x1a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A base policy is passed on purpose, to show that scripts, stylesheets and images still come
    // back with no content_security_policy.
    auto r = serve_asset(test_assets(), {{"default-src", {"'self'"}}}, c.path, counting_nonces());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content_type, c.type);
    // The PNG case compares raw signature bytes, including a zero-free binary header, so the body
    // must survive decoding byte for byte.
    EXPECT_EQ(r->body, c.body);
    EXPECT_FALSE(r->content_security_policy);
  }
}

TEST(AssetServer, ApplicationPageGetsBundleHashAndAFreshStyleNonce) {
  ShellContext context = generate_app_context(test_assets());
  // random_nonce is used so that two serves of the same page can be compared; equal nonces would
  // fail the EXPECT_NE below.
  auto first = serve_asset(test_assets(), context.policy, "/", random_nonce);
  auto second = serve_asset(test_assets(), context.policy, "/", random_nonce);
  ASSERT_TRUE(first && second);
  std::smatch m1, m2;
  // Captures the digits of the first nonce attribute in the served page; the same value must
  // reappear in style-src as 'nonce-N'.
  std::regex nonce_in_page(R"re(nonce="(\d+)")re");
  ASSERT_TRUE(std::regex_search(first->body, m1, nonce_in_page));
  ASSERT_TRUE(std::regex_search(second->body, m2, nonce_in_page));
  EXPECT_NE(m1[1], m2[1]);
  // In the expected policy, the page's nonce is appended at the end of style-src, and the bundle
  // hash follows 'self' in script-src, which closes the policy.
  EXPECT_EQ(*first->content_security_policy,
            "default-src 'self' customprotocol: asset:; "
            "connect-src ipc: http://ipc.localhost https: http://127.0.0.1:4000 http://localhost:4000; "
            "font-src 'self' https://fonts.gstatic.com data:; "
            "img-src 'self' asset: http://asset.localhost blob: data: https: http://127.0.0.1:4000 "
            "http://localhost:4000 https://resources.quenvar.invalid https://pictures.quenvar.invalid; "
            "style-src 'unsafe-inline' 'self' https://fonts.googleapis.com 'nonce-" +
                m1[1].str() + "'; script-src 'self' " + std::string(kAppJsHash));
}

TEST(AssetServer, LandingPageAdmitsItsInlineScriptByHash) {
  // With an empty base policy, the result holds only script-src, so this page adds no nonce to any
  // directive. Its inline script is admitted by kDeepLinkInlineHash, placed after the bundle hash.
  auto r = serve_asset(test_assets(), {}, "/deep-link", counting_nonces());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->content_security_policy, "script-src 'self' " + std::string(kAppJsHash) + " " +
                                             std::string(kDeepLinkInlineHash));
}

TEST(AssetServer, NoncesAreDrawnPerPlaceholderInOrder) {
  // The fixture page has two script placeholders, then one style placeholder. counting_nonces
  // hands them 1, 2 and 3 in document order, and the style nonce creates a style-src with 'self'
  // that the base policy lacked.
  auto r = serve_asset(test_assets(), {{"script-src", {"https:"}}}, "/nonces.html", counting_nonces());
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find(R"(<script nonce="1" src="/a.js">)"), std::string::npos);
  EXPECT_NE(r->body.find(R"(<script nonce="2" src="/b.js">)"), std::string::npos);
  EXPECT_NE(r->body.find(R"(<style nonce="3">)"), std::string::npos);
  // An existing script-src keeps its sources and gains 'self' before the nonces.
  EXPECT_EQ(*r->content_security_policy,
            "script-src https: 'self' 'nonce-1' 'nonce-2' " + std::string(kAppJsHash) +
                "; style-src 'self' 'nonce-3'");
}

TEST(ContentPolicy, PageWithoutNoncesOrHashesKeepsThePolicy) {
  std::string page = "<html></html>";
  ContentPolicy base = {{"default-src", {"'self'"}}};
  // With empty hash and nonce inputs, the written policy must equal the base, and the page text is
  // compared afterwards to show nothing was inserted.
  ContentPolicy policy = compose_page_policy(base, page, {}, {}, counting_nonces());
  EXPECT_EQ(write_policy(policy), "default-src 'self'");
  EXPECT_EQ(page, "<html></html>");
}

TEST(EmbeddedAssets, DamagedStreamDecodesToNothing) {
  const EmbeddedAsset* asset = test_assets().find("/index.html");
  ASSERT_TRUE(asset);
  // Keeps only the first half of the compressed bytes, so the stream ends early; decoding must
  // report failure rather than return a short body.
  std::vector<std::uint8_t> cut(asset->brotli.begin(), asset->brotli.begin() + asset->brotli.size() / 2);
  EXPECT_FALSE(brotli_decode(cut, asset->decoded_size));
  std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decode(garbage, 10));
  // A wrong size hint only costs a larger buffer.
  auto whole = brotli_decode(asset->brotli, 1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), asset->decoded_size);
}

}  // namespace
}  // namespace quenvar
