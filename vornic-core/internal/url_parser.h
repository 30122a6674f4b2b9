#pragma once
// The WHATWG basic URL parser's state machine, shared by the two files that hold its states.
// States keep the standard's names so each can be read against it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornic-core/url.h"

namespace vornic::core {

namespace url_detail {
constexpr int kEof = -1;
inline bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
bool is_special_scheme(std::string_view scheme);
bool is_windows_drive_letter(std::string_view s);
bool is_normalized_windows_drive_letter(std::string_view s);
// "C:" or "C|" alone or followed by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s);
}  // namespace url_detail

// One run of the parser over input already stripped of surrounding controls, tabs and
// newlines; single use.
class UrlParser {
 public:
  UrlParser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}
  Result<Url> run();

 private:
  enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
    RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
    Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
  };
  using Step = std::optional<std::string_view>;  // a failure text, or nullopt to go on

  int c() const;                      // the current byte, or kEof
  std::string_view remaining() const; // the input after the current byte
  std::string_view from_pointer() const;  // the input from the current byte on
  bool special() const { return url_detail::is_special_scheme(url_.scheme_); }
  bool at_authority_end() const;      // EOF, "/", "?", "#", or "\" in a special URL
  void copy_host_from(const Url& from);
  void copy_authority_from(const Url& from);
  void shorten_path();
  // At "?" or "#": starts an empty query or fragment and goes to its state; false for any other byte.
  bool enter_query_or_fragment(int ch);
  Step set_host(std::string_view text);

  Step step();
  Step scheme_start();
  Step scheme();
  Step no_scheme();
  Step relative();
  Step relative_slash();
  Step authority();
  Step host();
  Step port();
  Step file();
  Step file_slash();
  Step file_host();
  Step path_start();
  Step path();
  Step opaque_path();
  Step query();
  Step fragment();

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t p_ = 0;  // may step back to -1 before the first byte
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::string host_error_;  // keeps the text a failed host parse returned alive
};

}  // namespace vornic::core
