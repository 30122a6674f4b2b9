#pragma once
// Errors of the loader file steps (installer outputs, version sync, the instance's version
// document, running a loader installer). Each value carries its whole display text, written where
// the path or the loader is known; the kind tells callers what failed without reading the text.
// Version and loader queries keep their own error (query_error.h), each kind with a fixed text.

#include <tl/expected.hpp>

#include "vornic-core/typed_error.h"

namespace vornic::loaders {

enum class ErrorKind {
  Io,          // a file or folder could not be read, written, copied or made
  Json,        // a version document could not be read as JSON or written back
  Archive,     // a JAR could not be read or written
  UnsafeName,  // a version or loader name that is not one plain file name
  Missing,     // an installer did not leave the file it should have
  Installer,   // the installer could not be started, timed out or failed
  Download,    // a file the step needs could not be fetched
  Cancelled,   // the caller's stop request ended the step
};

using Error = core::TypedError<ErrorKind>;  // kind Io unless set

template <class T>
using Result = tl::expected<T, Error>;

using core::fail;  // fail(ErrorKind::..., message)

}  // namespace vornic::loaders
