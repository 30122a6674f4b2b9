#include "vornic-java/java_version_output.h"

#include <vector>

#include "vornic-core/text.h"

namespace vornic::java {
namespace {

// Far beyond any line a runtime prints for "-version"; a longer one is nobody's version.
constexpr std::size_t kMaxLineBytes = 1024;

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// The quoted text of `<name> version "<text>"` at the start of the line, or nullopt.
std::optional<std::string_view> version_in_line(std::string_view line) {
  std::size_t name_end = 0;
  while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
  if (name_end == 0) return std::nullopt;
  std::string_view rest = line.substr(name_end);
  constexpr std::string_view kMarker = " version \"";
  if (rest.substr(0, kMarker.size()) != kMarker) return std::nullopt;
  rest.remove_prefix(kMarker.size());
  std::size_t close = rest.find('"');
  if (close == std::string_view::npos) return std::nullopt;
  return rest.substr(0, close);
}

std::optional<std::uint32_t> leading_number(std::string_view piece) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The major of a version text: the leading digits of its first dot-separated piece, or of the
// second piece when the first is 1 (the old "1.x" scheme).
std::optional<std::uint32_t> java_major_of(std::string_view version) {
  std::size_t dot = version.find('.');
  auto first = leading_number(version.substr(0, dot));
  if (!first || *first != 1) return first;
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view rest = version.substr(dot + 1);
  return leading_number(rest.substr(0, rest.find('.')));
}

}  // namespace

JavaVersionOutput read_java_version_output(std::string_view text) {
  JavaVersionOutput out;
  std::optional<std::string_view> fallback;
  for (std::string_view line : core::split_lines(text)) {
    if (line.size() > kMaxLineBytes) continue;
    if (auto version = version_in_line(line)) {
      out.summary = std::string(line);
      out.version = std::string(*version);
      out.major = java_major_of(*version);
      return out;
    }
    bool is_notice = line.starts_with("Picked up ") || line.starts_with("NOTE: Picked up ");
    if (!fallback && !is_notice && !is_blank(line)) fallback = line;
  }
  if (fallback) out.summary = std::string(*fallback);
  return out;
}

}  // namespace vornic::java
