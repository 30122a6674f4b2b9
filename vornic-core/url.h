#pragma once
// WHATWG URLs: the basic URL parser (absolute input, or input relative to a base such as a
// redirect's Location) and the normalised serialisation every request uses.
//
//   Result<Url> u = parse_url("HTTP://Bücher.example:80/a/../b?q r");
//   u->href()   == "http://xn--bcher-kva.example/b?q%20r"
//   auto next = parse_url(location_header, &*u);   // resolved against u
//
// Failure is an InvalidInput error whose message is one of the parser's fixed texts:
// "empty host", "invalid international domain name", "invalid port number",
// "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
// "relative URL without a base", "relative URL with a cannot-be-a-base base",
// "URLs more than 4 GB are not supported".
//
// International domain names go through libidn2 (UTS #46 non-transitional mapping, then
// IDNA2008 checks on each label that needs them). ASCII labels are only lower-cased, as the
// standard asks. Where libidn2 is stricter than UTS #46 a non-ASCII label is refused although
// the standard would take it: symbols IDNA2008 disallows (emoji), a hyphen at either end or in
// positions 3 and 4, and a label longer than 63 octets once encoded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/error.h"

namespace vornic::core {

// What kind of host a URL has; Empty when there is none or it is the empty string
// ("file:///x", "mailto:x").
enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// A parsed URL. Only parse_url makes one, so every value is a valid, normalised URL.
class Url {
 public:
  // The whole URL, normalised (the WHATWG serialisation, fragment included).
  const std::string& href() const { return href_; }
  // Lower-case scheme without the colon: "https", "file", "mailto".
  const std::string& scheme() const { return scheme_; }
  // Percent-encoded user name and password; empty when absent.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Serialised host without port: "example.com", "xn--bcher-kva.example", "127.0.0.1",
  // "[::1]"; empty when there is no host.
  const std::string& host() const { return host_; }
  // True when the URL has a host, even an empty one ("file:///x" has the empty host).
  bool has_host() const { return has_host_; }
  HostKind host_kind() const { return host_kind_; }
  // The port when one was written and it is not the scheme's default (80 for http...).
  std::optional<std::uint16_t> port() const { return port_; }
  // "/a/b" for hierarchical URLs, the opaque text for others ("mailto:x" gives "x").
  std::string pathname() const;
  // "?query" and "#fragment", or empty when absent or empty.
  std::string search() const;
  std::string hash() const;
  // True for the schemes with a special meaning: ftp, file, http, https, ws, wss.
  bool is_special() const;

 private:
  friend class UrlParser;
  Url() = default;
  void serialise();

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  bool has_host_ = false;
  HostKind host_kind_ = HostKind::Empty;
  std::optional<std::uint16_t> port_;
  bool has_opaque_path_ = false;
  std::string opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` by the WHATWG basic URL parser; relative input is resolved against `base`
// (no base: relative input fails with "relative URL without a base").
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace vornic::core
