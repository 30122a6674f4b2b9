#pragma once
// Results of the configuration layer: a value or the user-facing error text, answered to the page
// unchanged by the command bridge.

#include <string>

#include <tl/expected.hpp>

namespace quenvar {

template <class T>
using TextResult = tl::expected<T, std::string>;

inline tl::unexpected<std::string> text_error(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

}  // namespace quenvar
