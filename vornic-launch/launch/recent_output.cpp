#include "vornic-launch/launch/recent_output.h"


namespace vornic::launch {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// UTF-8 with each maximal malformed subpart replaced by U+FFFD (as the Encoding Standard does).
std::string decode_utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b < 0x80) {
      out += in[i++];
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= need && i + j < in.size(); ++j) {
      const auto c = static_cast<unsigned char>(in[i + j]);
      if (c < low || c > high) break;
      low = 0x80;
      high = 0xBF;
    }
    if (j == need + 1) {
      out.append(in.substr(i, j));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += j;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const char* white = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(white);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(white) - first + 1);
}

}  // namespace

std::string RecentOutput::record(std::string_view stream, std::string_view bytes) {
  std::string text = decode_utf8_lossy(bytes);
  std::lock_guard lock(mutex_);
  text_ += "[";
  text_ += stream;
  text_ += "] ";
  text_ += text;
  if (text_.size() > kRecentOutputLimit) {
    std::size_t cut = text_.size() - kRecentOutputLimit;
    while (cut < text_.size() && is_continuation(text_[cut])) ++cut;
    text_.erase(0, cut);
  }
  return text;
}

std::string RecentOutput::error_with_recent_output(const std::string& text) const {
  std::lock_guard lock(mutex_);
  const std::string_view output = trim(text_);
  if (output.empty()) return text;
  return text + "\n\n最近 Minecraft 日志：\n" + std::string(output);
}

std::string RecentOutput::contents() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace vornic::launch
