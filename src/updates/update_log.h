#pragma once
// The update log shared by the download and the apply-update mode: one timestamped line per
// step, appended; nothing else reports what the updater copy does.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenvar::updates {

// RFC 3339 in UTC with "+00:00"; fractional seconds (3, 6 or 9 digits) only when not zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

// Appends "[{now}] {message}\n", creating the log and its parent folders; failures are ignored.
void append_update_log(const std::filesystem::path& log, std::string_view message);

}  // namespace quenvar::updates
