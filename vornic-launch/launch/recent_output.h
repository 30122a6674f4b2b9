#pragma once
// The recent output of a running game: the last 16000 bytes of what it printed, each read
// marked with its stream, kept in memory only and added to the text of a failed start.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace vornic::launch {

inline constexpr std::size_t kRecentOutputLimit = 16000;

class RecentOutput {
 public:
  // Appends "[{stream}] {text}" with the read's bytes decoded as UTF-8 (malformed sequences
  // become U+FFFD) and drops the oldest bytes beyond the limit, at a character boundary.
  // Returns the decoded text (what an echo prints).
  std::string record(std::string_view stream, std::string_view bytes);

  // "{text}\n\n最近 Minecraft 日志：\n{output}" with the output trimmed; the text alone when
  // nothing but white space was recorded.
  std::string error_with_recent_output(const std::string& text) const;

  std::string contents() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace vornic::launch
