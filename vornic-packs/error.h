#pragma once
// Error values of the pack installers. The message is the text the user sees, already worded.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::packs {

enum class ErrorKind {
  Io,            // a file or directory operation failed
  Network,       // a request could not be sent or its body did not arrive
  HttpStatus,    // a service answered with a status outside 2xx
  Policy,        // an address refused by the download URL policy
  Checksum,      // a size or digest differs from the expected one
  Format,        // a pack document or an API answer could not be read
  Unsupported,   // a pack of another format version or game
  UnsafePath,    // a path from a pack that would leave the instance
  MissingKey,    // no CurseForge API key, or an unusable one
  NotFound,      // a project, file or address could not be found
  Event,         // a progress event could not be sent
  Cancelled,
};

struct Error {
  ErrorKind kind = ErrorKind::Io;
  std::string message;
};

template <class T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return tl::unexpected<Error>(Error{kind, std::move(message)});
}

}  // namespace vornic::packs
