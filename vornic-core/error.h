#pragma once
// Error values of the download, archive, hash and document layer.

#include <tl/expected.hpp>

#include "vornic-core/typed_error.h"

namespace vornic::core {

enum class ErrorKind {
  Io,          // a file or directory operation failed
  Network,     // the transfer failed (connect, TLS, stall, truncated body)
  HttpStatus,  // the server answered with a status outside 2xx
  Policy,      // an address refused by the URL policy
  Checksum,    // size or digest differs from the expected one
  Json,        // a document could not be read as its record
  Archive,     // an archive is damaged or breaks a limit
  InvalidInput,
  Cancelled,
};

using Error = TypedError<ErrorKind>;  // kind Io unless set

template <class T>
using Result = tl::expected<T, Error>;

}  // namespace vornic::core
