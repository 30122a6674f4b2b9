#pragma once
// How long a test waits for what should happen: generous, so only a hung launcher reaches it.

#include <chrono>

namespace vornic::fakes {

inline constexpr std::chrono::minutes kPatience{3};

}  // namespace vornic::fakes
