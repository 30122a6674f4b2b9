#pragma once
// The cause of a failed HTTP transfer without the transport's own lead-in naming the URL, for
// pack errors that name the URL or the step themselves. Only this library includes it.

#include <string>
#include <string_view>

#include "vornic-core/error.h"

namespace vornic::packs::internal {

// `e`'s message without "request to {url} failed: " or "reading the response from {url} failed: ";
// any other message whole.
std::string transfer_failure_detail(const core::Error& e, std::string_view url);

}  // namespace vornic::packs::internal
