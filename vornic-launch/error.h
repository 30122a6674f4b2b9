#pragma once
// Error values of the launch's file downloads, reuse and pre-download. They are downloads, so they
// fail with the download layer's kinds; the message is the launch's own text, written where the
// path or address is known. The installer (installer_error.h) and the launch steps
// (launch/launch_error.h) keep their own errors, each kind with one fixed text.

#include <tl/expected.hpp>

#include "vornic-core/error.h"

namespace vornic::launch {

using ErrorKind = core::ErrorKind;
using Error = core::Error;

template <class T>
using Result = tl::expected<T, Error>;

using core::fail;  // fail(ErrorKind::..., message)

}  // namespace vornic::launch
