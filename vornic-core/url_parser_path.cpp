// The URL parser's states for file URLs, paths, the query and the fragment. The drive-letter
// rules ("C|" read as "C:", a drive never popped by "..") hold on every platform, because
// the serialisation of a file URL must not depend on where it was parsed.

#include "vornic-core/internal/url_host.h"
#include "vornic-core/internal/url_parser.h"
#include "vornic-core/internal/url_text.h"

namespace vornic::core {

using namespace url_detail;

namespace {

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

}  // namespace

void UrlParser::shorten_path() {
  auto& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

UrlParser::Step UrlParser::file() {
  url_.scheme_ = "file";
  url_.host_.clear();
  url_.has_host_ = true;
  url_.host_kind_ = HostKind::Empty;
  int ch = c();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileSlash;
    return std::nullopt;
  }
  if (base_ && base_->scheme_ == "file") {
    copy_host_from(*base_);
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (enter_query_or_fragment(ch)) return std::nullopt;
    if (ch != kEof) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(from_pointer())) shorten_path();
      else url_.path_.clear();
    }
  }
  if (ch != kEof || !(base_ && base_->scheme_ == "file")) {
    state_ = State::Path;
    --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::file_slash() {
  int ch = c();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileHost;
    return std::nullopt;
  }
  if (base_ && base_->scheme_ == "file") {
    copy_host_from(*base_);
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::Path;
  --p_;
  return std::nullopt;
}

UrlParser::Step UrlParser::file_host() {
  int ch = c();
  if (ch != kEof && ch != '/' && ch != '\\' && ch != '?' && ch != '#') {
    buffer_ += static_cast<char>(ch);
    return std::nullopt;
  }
  --p_;
  if (is_windows_drive_letter(buffer_)) {
    state_ = State::Path;  // the buffer becomes the first path segment
    return std::nullopt;
  }
  if (!buffer_.empty()) {
    if (Step error = set_host(buffer_)) return error;
    if (url_.host_ == "localhost") {
      url_.host_.clear();
      url_.host_kind_ = HostKind::Empty;
    }
    buffer_.clear();
  }
  state_ = State::PathStart;
  return std::nullopt;
}

UrlParser::Step UrlParser::path_start() {
  int ch = c();
  if (special()) {
    state_ = State::Path;
    if (ch != '/' && ch != '\\') --p_;
  } else if (!enter_query_or_fragment(ch) && ch != kEof) {
    state_ = State::Path;
    if (ch != '/') --p_;
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::path() {
  int ch = c();
  bool slash = ch == '/' || (special() && ch == '\\');
  if (!slash && ch != kEof && ch != '?' && ch != '#') {
    char byte = static_cast<char>(ch);
    percent_encode_append(buffer_, std::string_view(&byte, 1), EncodeSet::Path);
    return std::nullopt;
  }
  if (is_double_dot(buffer_)) {
    shorten_path();
    if (!slash) url_.path_.emplace_back();
  } else if (is_single_dot(buffer_)) {
    if (!slash) url_.path_.emplace_back();
  } else {
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.path_.push_back(std::move(buffer_));
  }
  buffer_.clear();
  enter_query_or_fragment(ch);
  return std::nullopt;
}

bool UrlParser::enter_query_or_fragment(int ch) {
  if (ch == '?') {
    url_.query_ = "";
    state_ = State::Query;
    return true;
  }
  if (ch == '#') {
    url_.fragment_ = "";
    state_ = State::Fragment;
    return true;
  }
  return false;
}

UrlParser::Step UrlParser::opaque_path() {
  int ch = c();
  if (!enter_query_or_fragment(ch) && ch != kEof) {
    char byte = static_cast<char>(ch);
    percent_encode_append(url_.opaque_path_, std::string_view(&byte, 1), EncodeSet::C0Control);
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::query() {
  int ch = c();
  if (ch == kEof || ch == '#') {
    EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    if (!url_.query_) url_.query_ = "";
    percent_encode_append(*url_.query_, buffer_, set);
    buffer_.clear();
    if (ch == '#') {
      url_.fragment_ = "";
      state_ = State::Fragment;
    }
  } else {
    buffer_ += static_cast<char>(ch);
  }
  return std::nullopt;
}

UrlParser::Step UrlParser::fragment() {
  int ch = c();
  if (ch != kEof) {
    char byte = static_cast<char>(ch);
    if (!url_.fragment_) url_.fragment_ = "";
    percent_encode_append(*url_.fragment_, std::string_view(&byte, 1), EncodeSet::Fragment);
  }
  return std::nullopt;
}

}  // namespace vornic::core
