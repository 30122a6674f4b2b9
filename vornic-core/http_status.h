#pragma once
// HTTP status codes as people read them: "404 Not Found".

#include <string>
#include <string_view>

namespace vornic::core {

// The standard reason phrase of a status code; empty when the code has none.
std::string_view reason_phrase(long status);

// "404 Not Found"; a code without a standard phrase reads "599 <unknown status code>".
std::string status_text(long status);

inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

}  // namespace vornic::core
