#pragma once
// The Java major a game version needs when its version document does not say.

#include <cstdint>
#include <string_view>

namespace vornic::java {

// For a game version a.b.c (dot-separated parts read as unsigned numbers; a missing or
// non-numeric part counts as 0): 21 when a >= 2, b >= 21, or b == 20 and c >= 5; else 17 when
// b >= 18; else 16 for 1.17 and 1.17.x, which do not start on Java 8; else 8.
std::uint8_t required_java_major(std::string_view game_version);

}  // namespace vornic::java
