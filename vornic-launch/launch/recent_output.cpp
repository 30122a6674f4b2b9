#include "vornic-launch/launch/recent_output.h"

#include "vornic-core/lifetime.h"
#include "vornic-core/utf8.h"

namespace vornic::launch {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view trim(std::string_view s VORNIC_LIFETIMEBOUND) {
  const char* white = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(white);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(white) - first + 1);
}

}  // namespace

std::string RecentOutput::record(std::string_view stream, std::string_view bytes) {
  std::string text = core::lossy_utf8(bytes);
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
