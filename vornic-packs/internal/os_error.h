#pragma once
// The system's text for an errno value, as pack errors show it. Only this library includes it.

#include <string>
#include <system_error>

namespace vornic::packs::internal {

inline std::string os_error_text(int err) { return std::system_category().message(err); }

}  // namespace vornic::packs::internal
