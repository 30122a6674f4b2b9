#pragma once
// The cause of a failed HTTP transfer without the transport's own lead-in naming the URL, for
// errors that name the URL or the step themselves.

#include <string>
#include <string_view>

#include "vornic-core/error.h"

namespace vornic::core {

// `e`'s message without "request to {url} failed: " or "reading the response from {url} failed: ";
// any other message whole.
std::string transfer_failure_detail(const Error& e, std::string_view url);

}  // namespace vornic::core
