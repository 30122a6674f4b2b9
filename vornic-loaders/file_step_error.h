#pragma once
// Errors of the loader file steps (installer outputs, version sync, the instance's version
// document, running a loader installer). Each value carries its whole display text, written where
// the path or the loader is known; the kind tells callers what failed without reading the text.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::loaders {

enum class FileStepErrorKind {
  Io,          // a file or folder could not be read, written, copied or made
  Json,        // a version document could not be read as JSON or written back
  Archive,     // a JAR could not be read or written
  UnsafeName,  // a version or loader name that is not one plain file name
  Missing,     // an installer did not leave the file it should have
  Installer,   // the installer could not be started, timed out or failed
  Download,    // a file the step needs could not be fetched
  Cancelled,   // the caller's stop request ended the step
};

struct FileStepError {
  FileStepErrorKind kind = FileStepErrorKind::Io;
  std::string message;
};

template <class T>
using FileStepResult = tl::expected<T, FileStepError>;

inline tl::unexpected<FileStepError> file_step_fail(FileStepErrorKind kind, std::string message) {
  return tl::unexpected<FileStepError>(FileStepError{kind, std::move(message)});
}

}  // namespace vornic::loaders
