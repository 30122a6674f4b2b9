/*
 * Keeps a bounded, mutex-guarded tail of a game's output and attaches it to failure texts; record
 * appends to it, while the other two methods only read it.
 */
#include "vornic-launch/launch/recent_output.h"

#include "vornic-core/text.h"
#include "vornic-core/utf8.h"

namespace vornic::launch {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string RecentOutput::record(std::string_view stream, std::string_view bytes) {
  // Decoding happens before the lock, so the mutex is held only for appending and trimming.
  std::string text = core::lossy_utf8(bytes);
  std::lock_guard lock(mutex_);
  text_ += "[";
  text_ += stream;
  text_ += "] ";
  text_ += text;
  if (text_.size() > kRecentOutputLimit) {
    // Drops the oldest bytes, then skips UTF-8 continuation bytes so the kept text starts on a
    // character. For example, at 16005 bytes the cut starts at 5 and may move a few bytes further,
    // leaving slightly under 16000.
    std::size_t cut = text_.size() - kRecentOutputLimit;
    while (cut < text_.size() && is_continuation(text_[cut])) ++cut;
    text_.erase(0, cut);
  }
  return text;
}

std::string RecentOutput::error_with_recent_output(const std::string& text) const {
  std::lock_guard lock(mutex_);
  const std::string_view output = core::trim_ascii(text_);
  if (output.empty()) return text;
  return text + "\n\n最近 Minecraft 日志：\n" + std::string(output);
}

std::string RecentOutput::contents() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace vornic::launch
