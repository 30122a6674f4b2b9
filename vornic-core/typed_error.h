#pragma once
// The shape every library's error shares: a kind callers branch on, and the message, written
// where the path, address or id was known. Each library's error.h names its own kinds over it.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::core {

template <class Kind>
struct TypedError {
  Kind kind{};  // the kind list's first entry
  std::string message;
};

template <class Kind>
tl::unexpected<TypedError<Kind>> fail(Kind kind, std::string message) {
  return tl::unexpected<TypedError<Kind>>(TypedError<Kind>{kind, std::move(message)});
}

}  // namespace vornic::core
