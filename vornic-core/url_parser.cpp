// The URL parser's driver and its states up to the host and port. The input is handled as
// UTF-8 bytes, which is equivalent to code points here: every byte of a non-ASCII character
// falls in every percent-encode set, and no state looks inside such a character.

#include <limits>

#include "vornic-core/internal/url_host.h"
#include "vornic-core/internal/url_parser.h"
#include "vornic-core/internal/url_text.h"

namespace vornic::core {

using namespace url_detail;

namespace url_detail {

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

}  // namespace url_detail

namespace {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string preprocess(std::string_view input) {
  auto is_c0_or_space = [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char ch : input) {
    if (ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view input, const Url* base) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(ErrorKind::InvalidInput, std::string(kTooLong));
  }
  return UrlParser(preprocess(input), base).run();
}

Result<Url> UrlParser::run() {
  for (;;) {
    if (Step error = step()) return fail(ErrorKind::InvalidInput, std::string(*error));
    if (p_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    ++p_;
  }
  url_.serialise();
  if (url_.href_.size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(ErrorKind::InvalidInput, std::string(kTooLong));
  }
  return std::move(url_);
}

int UrlParser::c() const {
  if (p_ < 0 || p_ >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
  return static_cast<unsigned char>(input_[p_]);
}

std::string_view UrlParser::remaining() const {
  auto from = static_cast<std::size_t>(p_ + 1);
  return from <= input_.size() ? std::string_view(input_).substr(from) : std::string_view();
}

std::string_view UrlParser::from_pointer() const {
  auto from = static_cast<std::size_t>(p_ < 0 ? 0 : p_);
  return from <= input_.size() ? std::string_view(input_).substr(from) : std::string_view();
}

bool UrlParser::at_authority_end() const {
  int ch = c();
  return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\');
}

void UrlParser::copy_host_from(const Url& from) {
  url_.host_ = from.host_;
  url_.has_host_ = from.has_host_;
  url_.host_kind_ = from.host_kind_;
}

void UrlParser::copy_authority_from(const Url& from) {
  url_.username_ = from.username_;
  url_.password_ = from.password_;
  copy_host_from(from);
  url_.port_ = from.port_;
}

UrlParser::Step UrlParser::set_host(std::string_view text) {
  auto host = parse_host(text, !special());
  if (!host) {
    host_error_ = host.error().message;
    return host_error_;
  }
  url_.host_ = std::move(host->serialised);
  url_.host_kind_ = host->kind;
  url_.has_host_ = true;
  return std::nullopt;
}

UrlParser::Step UrlParser::step() {
  switch (state_) {
    case State::SchemeStart: return scheme_start();
    case State::Scheme: return scheme();
    case State::NoScheme: return no_scheme();
    case State::SpecialRelativeOrAuthority:
      if (c() == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::Relative;
        --p_;
      }
      return std::nullopt;
    case State::PathOrAuthority:
      if (c() == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --p_;
      }
      return std::nullopt;
    case State::Relative: return relative();
    case State::RelativeSlash: return relative_slash();
    case State::SpecialAuthoritySlashes:
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c() == '/' && remaining().starts_with('/')) ++p_;
      else --p_;
      return std::nullopt;
    case State::SpecialAuthorityIgnoreSlashes:
      if (c() != '/' && c() != '\\') {
        state_ = State::Authority;
        --p_;
      }
      return std::nullopt;
    case State::Authority: return authority();
    case State::Host: return host();
    case State::Port: return port();
    case State::File: return file();
    case State::FileSlash: return file_slash();
    case State::FileHost: return file_host();
    case State::PathStart: return path_start();
    case State::Path: return path();
    case State::OpaquePath: return opaque_path();
    case State::Query: return query();
    case State::Fragment: return fragment();
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::scheme_start() {
  if (is_alpha(c())) {
    buffer_ += lower(c());
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::scheme() {
  int ch = c();
  if (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
    buffer_ += lower(ch);
    return std::nullopt;
  }
  if (ch != ':') {
    buffer_.clear();
    state_ = State::NoScheme;
    p_ = -1;  // start over from the first byte
    return std::nullopt;
  }
  url_.scheme_ = std::move(buffer_);
  buffer_.clear();
  if (url_.scheme_ == "file") {
    state_ = State::File;
  } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::PathOrAuthority;
    ++p_;
  } else {
    url_.has_opaque_path_ = true;
    state_ = State::OpaquePath;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::no_scheme() {
  if (!base_) return kRelativeWithoutBase;
  if (base_->has_opaque_path_ && c() != '#') return kRelativeWithOpaqueBase;
  if (base_->has_opaque_path_) {
    url_.scheme_ = base_->scheme_;
    url_.has_opaque_path_ = true;
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    url_.fragment_ = "";
    state_ = State::Fragment;
  } else {
    state_ = base_->scheme_ == "file" ? State::File : State::Relative;
    --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::relative() {
  url_.scheme_ = base_->scheme_;
  int ch = c();
  if (ch == '/' || (special() && ch == '\\')) {
    state_ = State::RelativeSlash;
    return std::nullopt;
  }
  copy_authority_from(*base_);
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (!enter_query_or_fragment(ch) && ch != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::relative_slash() {
  int ch = c();
  if (special() && (ch == '/' || ch == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (ch == '/') {
    state_ = State::Authority;
  } else {
    copy_authority_from(*base_);
    state_ = State::Path;
    --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::authority() {
  if (c() == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char ch : buffer_) {
      if (ch == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      percent_encode_append(target, std::string_view(&ch, 1), EncodeSet::Userinfo);
    }
    buffer_.clear();
  } else if (at_authority_end()) {
    if (at_sign_seen_ && buffer_.empty()) return kEmptyHost;
    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
  } else {
    buffer_ += static_cast<char>(c());
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::host() {
  if (c() == ':' && !inside_brackets_) {
    if (buffer_.empty()) return kEmptyHost;
    if (Step error = set_host(buffer_)) return error;
    buffer_.clear();
    state_ = State::Port;
  } else if (at_authority_end()) {
    --p_;
    if (special() && buffer_.empty()) return kEmptyHost;
    if (buffer_.empty()) {  // a non-special URL may have the empty host ("sc:///x")
      url_.has_host_ = true;
      url_.host_kind_ = HostKind::Empty;
    } else if (Step error = set_host(buffer_)) {
      return error;
    }
    buffer_.clear();
    state_ = State::PathStart;
  } else {
    if (c() == '[') inside_brackets_ = true;
    if (c() == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c());
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::port() {
  if (is_digit(c())) {
    buffer_ += static_cast<char>(c());
    return std::nullopt;
  }
  if (!at_authority_end()) return kInvalidPort;
  if (!buffer_.empty()) {
    std::uint32_t value = 0;
    for (char d : buffer_) {
      value = value * 10 + static_cast<std::uint32_t>(d - '0');
      if (value > 65535) return kInvalidPort;
    }
    if (default_port(url_.scheme_) == value) url_.port_.reset();
    else url_.port_ = static_cast<std::uint16_t>(value);
    buffer_.clear();
  }
  state_ = State::PathStart;
  --p_;
  return std::nullopt;
}

}  // namespace vornic::core
