#pragma once
// The one random source: the kernel's generator, for unguessable names and keys.

#include <cstdint>
#include <span>

#include "platform/error.h"

namespace vornic::platform {

// Fills `out` from getrandom(2); the error carries errno when the generator cannot be read.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace vornic::platform
