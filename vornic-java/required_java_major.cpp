/*
 * Maps a game version text to the Java major it needs by reading up to three dot-separated numbers
 * and comparing them with fixed thresholds.
 */
#include "vornic-java/required_java_major.h"

#include <array>
#include <charconv>

namespace vornic::java {
namespace {

std::uint64_t part_value(std::string_view part) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

}  // namespace

std::uint8_t required_java_major(std::string_view game_version) {
  std::array<std::uint64_t, 3> parts{};
  std::string_view rest = game_version;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t dot = rest.find('.');
    parts[i] = part_value(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  auto [a, b, c] = parts;
  // "1.20.5" gives 21 and "1.20.4" gives 17; a snapshot id such as "24w14a" fails from_chars' end
  // check, so it reads as 0.0.0 and gets 8.
  if (a >= 2 || b >= 21 || (b == 20 && c >= 5)) return 21;
  if (b >= 18) return 17;
  if (b == 17) return 16;
  return 8;
}

}  // namespace vornic::java
