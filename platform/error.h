#pragma once
// Error values of the operating-system layer.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::platform {

struct Error {
  int code = 0;  // errno where one applies, else 0
  std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message, int code = 0) {
  return tl::unexpected<Error>(Error{code, std::move(message)});
}

}  // namespace vornic::platform
