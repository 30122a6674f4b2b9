#pragma once
// Error values of the pack installers. The message is the text the user sees, already worded.

#include <tl/expected.hpp>

#include "vornic-core/typed_error.h"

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

using Error = core::TypedError<ErrorKind>;  // kind Io unless set

template <class T>
using Result = tl::expected<T, Error>;

using core::fail;  // fail(ErrorKind::..., message)

}  // namespace vornic::packs
