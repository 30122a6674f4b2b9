#include "vornic-core/url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace vornic::core {
namespace {

struct UrlCase {
  std::string_view name;
  std::string_view input;
  std::string_view base;      // empty: parsed without a base
  std::string_view href;      // expected serialisation, when it parses
  std::string_view error;     // expected failure text, when it does not
  bool node_differs = false;  // Node's answer differs for a known reason (see the row)
};

constexpr UrlCase ok(std::string_view name, std::string_view input, std::string_view href,
                     std::string_view base = {}) {
  return {name, input, base, href, {}};
}
constexpr UrlCase err(std::string_view name, std::string_view input, std::string_view error,
                      std::string_view base = {}) {
  return {name, input, base, {}, error};
}

const UrlCase kUrlCases[] = {
    // special schemes, credentials, ports
    ok("scheme and host lower-cased", "HTTP://EXAMPLE.COM/A?B#C", "http://example.com/A?B#C"),
    ok("empty path becomes slash", "https://example.com", "https://example.com/"),
    ok("credentials and port kept", "https://user:pass@host:8443/p",
       "https://user:pass@host:8443/p"),
    ok("empty user before at dropped", "https://@host/", "https://host/"),
    ok("colon-only userinfo dropped", "https://:@host/", "https://host/"),
    ok("password with empty user", "https://:pw@host/", "https://:pw@host/"),
    ok("last at sign ends userinfo", "http://u s:p@s@h/", "http://u%20s:p%40s@h/"),
    ok("second colon stays in password", "http://a:b:c@h/", "http://a:b%3Ac@h/"),
    ok("userinfo set encoded", "http://u[]^|@h/", "http://u%5B%5D%5E%7C@h/"),
    ok("http default port dropped", "http://a:80/", "http://a/"),
    ok("https default port dropped", "https://a:443/x", "https://a/x"),
    ok("port with leading zeros", "http://a:0080", "http://a/"),
    ok("ftp other port kept", "ftp://a:22/", "ftp://a:22/"),
    ok("highest port", "http://a:65535/", "http://a:65535/"),
    ok("empty port", "http://a:/", "http://a/"),
    // IPv4 spellings
    ok("ipv4 single decimal number", "http://2130706433/", "http://127.0.0.1/"),
    ok("ipv4 hex and short form", "http://0x7f.1/", "http://127.0.0.1/"),
    ok("ipv4 octal part", "http://0177.0.0.1/", "http://127.0.0.1/"),
    ok("ipv4 highest number", "http://4294967295/", "http://255.255.255.255/"),
    ok("ipv4 trailing dot", "http://1.2.3.4./", "http://1.2.3.4/"),
    ok("ipv4 bare 0x is zero", "http://0x/", "http://0.0.0.0/"),
    // IPv6 spellings
    ok("ipv6 loopback with port", "http://[::1]:8080/", "http://[::1]:8080/"),
    ok("ipv6 full form compressed", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"),
    ok("ipv6 first longest zero run", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"),
    ok("ipv6 embedded ipv4", "http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"),
    ok("ipv6 lower-cased", "http://[AbCd::EF]/", "http://[abcd::ef]/"),
    // domains
    ok("idn to punycode", "http://bücher.example/", "http://xn--bcher-kva.example/"),
    ok("idn upper case mapped", "http://BÜCHER.example/", "http://xn--bcher-kva.example/"),
    ok("idn non-transitional sharp s", "http://faß.de/", "http://xn--fa-hia.de/"),
    ok("idn fullwidth mapped to ascii", "http://ＥＸＡＭＰＬＥ．ｃｏｍ/", "http://example.com/"),
    ok("idn ideographic full stop", "http://例え.テスト/", "http://xn--r8jz45g.xn--zckzah/"),
    ok("idn percent-encoded", "http://%E4%BE%8B.com/", "http://xn--fsq.com/"),
    ok("punycode label kept", "http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"),
    ok("ascii hyphens allowed anywhere", "http://-a--b-.com/", "http://-a--b-.com/"),
    ok("empty labels allowed", "http://a..b./", "http://a..b./"),
    // percent-encoding
    ok("space and unicode in every part", "http://example.com/a b/ü?q r=ü#f g ü",
       "http://example.com/a%20b/%C3%BC?q%20r=%C3%BC#f%20g%20%C3%BC"),
    ok("path set", "http://ex.com/\"<>`{}|^", "http://ex.com/%22%3C%3E%60%7B%7D|^"),
    ok("special query set", "http://ex.com/?\"<>`{}|^'", "http://ex.com/?%22%3C%3E`{}|^%27"),
    ok("query set keeps apostrophe", "sc://h/?\"<>`{}|^'", "sc://h/?%22%3C%3E`{}|^'"),
    ok("fragment set", "http://ex.com/#\"<>`{}|^", "http://ex.com/#%22%3C%3E%60{}|^"),
    ok("stray percent left alone", "http://ex.com/%zz%2", "http://ex.com/%zz%2"),
    ok("control byte in path", std::string_view("http://a/\0x", 11), "http://a/%00x"),
    // slashes and dot segments
    ok("backslashes in special url", "http:\\\\example.com\\a\\b", "http://example.com/a/b"),
    ok("backslash kept in non-special", "sc://h/a\\b", "sc://h/a\\b"),
    ok("missing slashes", "http:example.com/", "http://example.com/"),
    ok("extra slashes", "http:////example.com/", "http://example.com/"),
    ok("dot segments", "http://ex.com/a/./b/../c", "http://ex.com/a/c"),
    ok("encoded dot segments", "http://ex.com/a/%2e/b/%2E%2e/c", "http://ex.com/a/c"),
    ok("above root", "http://ex.com/a/b/../../../../c", "http://ex.com/c"),
    ok("trailing double dot", "http://ex.com/a/..", "http://ex.com/"),
    // file URLs
    ok("file drive letter pipe", "file:///C|/x", "file:///C:/x"),
    ok("file localhost dropped", "file://LOCALHOST/etc", "file:///etc"),
    ok("file one slash", "file:/etc/passwd", "file:///etc/passwd"),
    ok("file with host", "file://host/share/x", "file://host/share/x"),
    ok("file drive never popped", "file:///C:/../..", "file:///C:/"),
    ok("file drive in host position", "file://C|/x", "file:///C:/x"),
    // removed characters
    ok("tabs and newlines removed", "http://ex\tample.com/pa\nth?q\r=1#f\tg",
       "http://example.com/path?q=1#fg"),
    ok("outer controls and spaces stripped", " \t\x01http://ex.com/\x1f \n", "http://ex.com/"),
    // non-special schemes
    ok("mailto opaque path", "mailto:user@example.com", "mailto:user@example.com"),
    ok("opaque path keeps spaces", "mailto:a b?x#y", "mailto:a b?x#y"),
    ok("opaque host percent-encoded", "sc://ü/", "sc://%C3%BC/"),
    ok("non-special empty host", "sc:///p", "sc:///p"),
    ok("non-special no host", "sc:/p", "sc:/p"),
    ok("leading empty segment guarded", "web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"),
    // ".." ending a path leaves the root segment; Node 20 drops it for non-special URLs
    {"double dot at non-special root", "sc://h/..", {}, "sc://h/", {}, true},
    // relative to a base (redirect targets)
    ok("relative path", "a/b", "http://ex.com/x/a/b", "http://ex.com/x/y"),
    ok("relative parent", "../c", "http://ex.com/x/c", "http://ex.com/x/y/z"),
    ok("absolute path keeps host", "/abs?q", "http://ex.com/abs?q", "http://ex.com/x/y"),
    ok("scheme-relative", "//other.com/p", "https://other.com/p", "https://ex.com/x"),
    ok("query only", "?q2", "http://ex.com/x?q2", "http://ex.com/x?q#f"),
    ok("empty drops fragment", "", "http://ex.com/x?q", "http://ex.com/x?q#f"),
    ok("absolute ignores base", "https://abs.com/", "https://abs.com/", "http://ex.com/"),
    ok("same scheme without slashes", "http:rel", "http://ex.com/a/rel", "http://ex.com/a/b"),
    ok("fragment on opaque base", "#frag", "mailto:a@b#frag", "mailto:a@b"),
    ok("file drive from base", "/x", "file:///D:/x", "file:///D:/y"),
    // "?" and "#" where each state meets them
    ok("query after a file base", "?q", "file:///a/b?q", "file:///a/b"),
    ok("fragment after a file base", "#f", "file:///a/b?x#f", "file:///a/b?x"),
    ok("file scheme then query", "file:?q", "file:///a/b?q", "file:///a/b"),
    ok("file host then query", "file://h?x", "file://h/?x"),
    ok("opaque path then query", "foo:?x", "foo:?x"),
    ok("opaque path then fragment", "foo:#y", "foo:#y"),
    ok("non-special host then query", "foo://h?x", "foo://h?x"),
    ok("non-special host then fragment", "foo://h#y", "foo://h#y"),
    ok("non-special path then query and fragment", "foo://h/p?x#y", "foo://h/p?x#y"),
    ok("query against a non-special base", "?x", "foo://h/p?x", "foo://h/p"),
    ok("fragment against an opaque base with a query", "#z", "foo:opaque?q#z", "foo:opaque?q"),
    // errors, one group per text
    err("no host", "https://", "empty host"),
    err("user but no host", "http://user@/", "empty host"),
    err("port but no host", "http://:80/", "empty host"),
    err("non-special port without host", "sc://:1/", "empty host"),
    err("bad punycode", "http://xn--a/", "invalid international domain name"),
    err("maps to nothing", "http://%C2%AD/", "invalid international domain name"),
    err("port too big", "http://a:65536/", "invalid port number"),
    err("port not a number", "http://a:1x/", "invalid port number"),
    err("non-special port too big", "sc://h:99999/", "invalid port number"),
    err("ipv4 number too big", "http://4294967296/", "invalid IPv4 address"),
    err("ipv4 five parts", "http://1.2.3.4.5/", "invalid IPv4 address"),
    err("ipv4 part over 255", "http://1.256.0.0/", "invalid IPv4 address"),
    err("ipv4 bad octal", "http://09/", "invalid IPv4 address"),
    err("domain ending in hex number", "http://foo.0x1/", "invalid IPv4 address"),
    err("ipv6 unclosed", "http://[::1/", "invalid IPv6 address"),
    err("ipv6 two compressions", "http://[1:::2]/", "invalid IPv6 address"),
    err("ipv6 too few pieces", "http://[1:2:3:4:5:6:7]/", "invalid IPv6 address"),
    err("ipv6 embedded leading zero", "http://[::01.2.3.4]/", "invalid IPv6 address"),
    err("space in host", "http://a b/", "invalid domain character"),
    err("encoded percent in host", "http://a%25b/", "invalid domain character"),
    err("forbidden in opaque host", "sc://a<b/", "invalid domain character"),
    err("port in file host", "file://h:80/x", "invalid domain character"),
    err("empty input", "", "relative URL without a base"),
    err("plain word", "not a url", "relative URL without a base"),
    err("scheme-relative without base", "//host/", "relative URL without a base"),
    err("digit before scheme", "1http://x/", "relative URL without a base"),
    err("relative to opaque base", "x", "relative URL with a cannot-be-a-base base", "mailto:a@b"),
    // libidn2 applies IDNA2008 to international labels; UTS #46 alone would accept these
    {"emoji label", "http://😀.com/", {}, {}, "invalid international domain name", true},
    {"hyphens 3 and 4 in idn label", "http://ab--ü.com/", {}, {},
     "invalid international domain name", true},
};

Result<Url> parse_case(const UrlCase& c) {
  if (c.base.empty()) return parse_url(c.input);
  auto base = parse_url(c.base);
  EXPECT_TRUE(base) << "base " << c.base;
  return base ? parse_url(c.input, &*base) : base;
}

TEST(Url, TableOfAddresses) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.name);
    auto url = parse_case(c);
    if (c.error.empty()) {
      ASSERT_TRUE(url) << url.error().message;
      EXPECT_EQ(url->href(), c.href);
      auto again = parse_url(url->href());  // the serialisation parses to itself
      ASSERT_TRUE(again);
      EXPECT_EQ(again->href(), c.href);
    } else {
      ASSERT_FALSE(url) << url->href();
      EXPECT_EQ(url.error().message, c.error);
      EXPECT_EQ(url.error().kind, ErrorKind::InvalidInput);
    }
  }
}

// Runs Node's URL on every row (input and base as JSON lines on stdin); one answer per row.
std::vector<std::string> node_answers(const std::filesystem::path& node) {
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "quenvar-url-XXXXXX").string();
  const char* dir = mkdtemp(dir_template.data());
  if (!dir) return {};
  std::filesystem::path in = std::filesystem::path(dir) / "in.jsonl";
  std::filesystem::path out = std::filesystem::path(dir) / "out.txt";
  {
    std::ofstream file(in);
    for (const UrlCase& c : kUrlCases) {
      nlohmann::json line{{"input", std::string(c.input)}, {"base", nullptr}};
      if (!c.base.empty()) line["base"] = std::string(c.base);
      file << line.dump() << '\n';
    }
  }
  std::string script = std::string(QUENVAR_SOURCE_DIR) + "/tests/vornic-core/url_oracle.js";
  std::string node_path = node.string();
  char* argv[] = {node_path.data(), script.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, node_path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  std::vector<std::string> answers;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) answers.push_back(line);
  std::filesystem::remove_all(dir);
  return answers;
}

std::filesystem::path find_node() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / "node";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TEST(Url, TableAgreesWithNode) {
  std::filesystem::path node = find_node();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  std::vector<std::string> answers = node_answers(node);
  ASSERT_EQ(answers.size(), std::size(kUrlCases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const UrlCase& c = kUrlCases[i];
    SCOPED_TRACE(c.name);
    if (c.node_differs) continue;
    auto url = parse_case(c);
    if (url) {
      EXPECT_EQ("ok " + url->href(), answers[i]);
    } else {
      EXPECT_TRUE(answers[i].starts_with("fail ")) << answers[i];  // Node words errors its own way
    }
  }
}

TEST(Url, ComponentsOfParsedUrls) {
  auto u = parse_url("https://u:p@Bücher.example:8443/a%20b?q=1#frag").value();
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.username(), "u");
  EXPECT_EQ(u.password(), "p");
  EXPECT_EQ(u.host(), "xn--bcher-kva.example");
  EXPECT_EQ(u.host_kind(), HostKind::Domain);
  EXPECT_EQ(u.port(), 8443);
  EXPECT_EQ(u.pathname(), "/a%20b");
  EXPECT_EQ(u.search(), "?q=1");
  EXPECT_EQ(u.hash(), "#frag");

  struct HostCase {
    std::string_view input, host;
    HostKind kind;
    bool has_host;
    std::optional<std::uint16_t> port;
  };
  const HostCase hosts[] = {
      {"http://0x7f.1/", "127.0.0.1", HostKind::Ipv4, true, std::nullopt},
      {"http://[::1]:80/", "[::1]", HostKind::Ipv6, true, std::nullopt},
      {"sc://Opaque.Host:99/p", "Opaque.Host", HostKind::Opaque, true, 99},
      {"file:///C:/x", "", HostKind::Empty, true, std::nullopt},
      {"mailto:a@b", "", HostKind::Empty, false, std::nullopt},
  };
  for (const HostCase& c : hosts) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input).value();
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.host_kind(), c.kind);
    EXPECT_EQ(url.has_host(), c.has_host);
    EXPECT_EQ(url.port(), c.port);
  }
  auto empty_parts = parse_url("http://h/?#").value();  // present but empty: href keeps them
  EXPECT_EQ(empty_parts.search(), "");
  EXPECT_EQ(empty_parts.hash(), "");
  EXPECT_EQ(empty_parts.href(), "http://h/?#");
  EXPECT_EQ(parse_url("mailto:a@b").value().pathname(), "a@b");
}

TEST(Url, InputOverFourGigabytesIsRefusedUnread) {
  const std::size_t size = (std::size_t{1} << 32) + 1;
  void* region = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
  auto url = parse_url(std::string_view(static_cast<const char*>(region), size));
  munmap(region, size);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, "URLs more than 4 GB are not supported");
}

}  // namespace
}  // namespace vornic::core
