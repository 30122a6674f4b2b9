#pragma once
// A value or the user-facing error text: what the application's fallible calls return, and what
// the command bridge answers to the page unchanged.

#include <string>

#include <tl/expected.hpp>

namespace quenvar {

template <class T>
using TextResult = tl::expected<T, std::string>;

inline tl::unexpected<std::string> text_error(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

}  // namespace quenvar
