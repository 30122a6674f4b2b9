/*
 * Tests the checks that parse and vet URLs for requests, downloads and launcher downloads. Each
 * validator trims blanks, parses and normalises the URL, then refuses credentials, a missing host,
 * schemes other than http and https, and plain http to anything but a loopback host. Each refusal
 * is worded for its kind of URL. One table pins the request validator's output, another test
 * checks all five texts of each wording, and a third sends redirect targets through
 * check_redirect.
 */
#include "vornic-core/url_policy.h"

#include <gtest/gtest.h>

namespace vornic::core {
namespace {

// The test tells passing rows from refused ones by whether error is empty; href is only read on
// passing rows.
struct PolicyCase {
  std::string_view name;
  std::string_view input;
  std::string_view href;   // the accepted URL, normalised
  std::string_view error;  // the refusal, in the request wording
};

constexpr PolicyCase pass(std::string_view name, std::string_view input, std::string_view href) {
  return {name, input, href, {}};
}
constexpr PolicyCase refuse(std::string_view name, std::string_view input, std::string_view error) {
  return {name, input, {}, error};
}

constexpr std::string_view kPlainHttp = "Plain HTTP requests are only allowed for localhost";
constexpr std::string_view kCredentials = "Request URL must not include credentials";
constexpr std::string_view kScheme = "Request URL must use http or https";
constexpr std::string_view kHost = "Request URL must include a host";

// A parse failure carries the parser's own text. Credentials are refused before the scheme is
// checked, and a missing host before the scheme too. Plain http passes only for localhost in any
// letter case, any 127.x.y.z address (including one written as one number) and ::1. A trailing
// dot, a subdomain or an IPv4-mapped loopback is refused. An empty user, or an empty user with an
// empty password, is dropped rather than refused.
const PolicyCase kPolicyCases[] = {
    pass("https with blanks around", "  https://example.com/a \t", "https://example.com/a"),
    pass("unicode blanks around", "\u00a0\u3000https://example.com/\u2028",
         "https://example.com/"),
    pass("http localhost with port", "http://localhost:8080/x", "http://localhost:8080/x"),
    pass("http localhost in capitals", "http://LOCALHOST:9/", "http://localhost:9/"),
    pass("http 127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1/"),
    pass("http elsewhere in 127/8", "http://127.200.3.4/", "http://127.200.3.4/"),
    pass("http 127 as one number", "http://2130706433/", "http://127.0.0.1/"),
    pass("http ipv6 loopback with port", "http://[::1]:8080/", "http://[::1]:8080/"),
    pass("http ipv6 loopback long form", "http://[0:0::0:1]/", "http://[::1]/"),
    pass("https empty user part", "https://@example.com/", "https://example.com/"),
    pass("https colon-only user part", "https://:@example.com/", "https://example.com/"),
    pass("https to any host", "https://10.0.0.1/", "https://10.0.0.1/"),
    refuse("http private address", "http://10.0.0.1/", kPlainHttp),
    refuse("http 192.168", "http://192.168.1.2/", kPlainHttp),
    refuse("http any address", "http://0.0.0.0/", kPlainHttp),
    refuse("http localhost dot", "http://localhost./", kPlainHttp),
    refuse("http ordinary domain", "http://example.com/", kPlainHttp),
    refuse("http localhost subdomain", "http://localhost.example.com/", kPlainHttp),
    refuse("http mapped ipv4 loopback", "http://[::ffff:127.0.0.1]/", kPlainHttp),
    refuse("user name", "https://user@example.com/", kCredentials),
    refuse("password with empty user", "https://:pw@example.com/", kCredentials),
    refuse("credentials before scheme check", "ftp://u:p@example.com/", kCredentials),
    refuse("ftp", "ftp://example.com/f", kScheme),
    refuse("websocket", "wss://example.com/", kScheme),
    refuse("file with three slashes", "file:///etc/passwd", kHost),
    refuse("mail address", "mailto:someone@example.com", kHost),
    refuse("not an address", "not a url", "Invalid request URL: relative URL without a base"),
    refuse("https with nothing after", "https://", "Invalid request URL: empty host"),
    refuse("blank text", " \u3000 ", "Invalid request URL: relative URL without a base"),
    refuse("bad port", "https://h:99999/", "Invalid request URL: invalid port number"),
};

// Every refusal here, parse failures included, must be a Policy error.
TEST(UrlPolicy, RequestWordingTable) {
  for (const PolicyCase& c : kPolicyCases) {
    SCOPED_TRACE(c.name);
    auto url = validate_request_url(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(url) << url.error().message;
      EXPECT_EQ(url->href(), c.href);
    } else {
      ASSERT_FALSE(url) << url->href();
      EXPECT_EQ(url.error().message, c.error);
      EXPECT_EQ(url.error().kind, ErrorKind::Policy);
    }
  }
}

TEST(UrlPolicy, EachWordingHasItsOwnTexts) {
  struct Wording {
    std::string_view name;
    // All three validators share this signature, so the wordings differ only in their texts.
    Result<Url> (*validate)(std::string_view);
    std::string_view texts[5];  // parse, credentials, host, scheme, plain http
  };
  const Wording wordings[] = {
      {"launch download", validate_launch_download_url,
       {"Invalid launcher download URL: relative URL without a base",
        "Launcher download URL must not include credentials",
        "Launcher download URL must include a host", "Launcher download URL must use http or https",
        "Plain HTTP launcher downloads are only allowed for localhost"}},
      {"download", validate_download_url,
       {"Invalid download URL: relative URL without a base",
        "Download URL must not include credentials",
        "Download URL must include a host", "Download URL must use http or https",
        "Plain HTTP downloads are only allowed for localhost"}},
      {"request", validate_request_url,
       {"Invalid request URL: relative URL without a base",
        "Request URL must not include credentials",
        "Request URL must include a host", "Request URL must use http or https",
        "Plain HTTP requests are only allowed for localhost"}},
  };
  // Each input trips exactly one refusal, in the order of texts: no parse, credentials, no host,
  // ftp, then plain http to a host outside the loopback range.
  const std::string_view inputs[5] = {"nope", "https://u:p@h/", "file:///x", "ftp://h/",
                                      "http://h/"};
  for (const Wording& w : wordings) {
    SCOPED_TRACE(w.name);
    for (int i = 0; i < 5; ++i) {
      auto url = w.validate(inputs[i]);
      ASSERT_FALSE(url) << inputs[i];
      EXPECT_EQ(url.error().message, w.texts[i]);
    }
    EXPECT_TRUE(w.validate("http://127.5.6.7/"));
  }
}

// Each Location is resolved against the first download URL, so relative and scheme-relative
// targets inherit https. check_redirect then applies the download wording's rules to the result.
TEST(UrlPolicy, RedirectTargetsPassTheSameRule) {
  auto start = validate_download_url("https://cdn.example.com/packs/a.zip").value();
  struct Hop {
    std::string_view location;
    std::string_view error;  // empty: followed
  };
  const Hop hops[] = {
      {"/mirror/a.zip", ""},
      {"https://other.example/a.zip", ""},
      {"http://other.example/a.zip", "Plain HTTP downloads are only allowed for localhost"},
      {"//u:p@other.example/a.zip", "Download URL must not include credentials"},
      {"ftp://other.example/a.zip", "Download URL must use http or https"},
      {"file:///etc/passwd", "Download URL must include a host"},
  };
  for (const Hop& h : hops) {
    SCOPED_TRACE(h.location);
    auto next = parse_url(h.location, &start);
    // Every location here parses; only the policy check may refuse it.
    ASSERT_TRUE(next);
    auto checked = check_redirect(*next, kDownloadUrlWording);
    if (h.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().message;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, h.error);
      EXPECT_EQ(checked.error().kind, ErrorKind::Policy);
    }
  }
}

}  // namespace
}  // namespace vornic::core
