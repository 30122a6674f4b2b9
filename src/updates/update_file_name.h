#pragma once
// The file name a downloaded launcher update is staged under.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar::updates {

// Replaces each of " * / : < > ? \ | and every control character by "_" (blanks at the ends are
// trimmed instead), trims blanks then dots at both ends, gives
// "Quenvar-update.exe" when nothing is left, and appends ".exe" unless the name ends in it
// (ASCII case ignored).
std::string sanitize_update_file_name(std::string_view name);

// `file_name` when given and not blank; else the URL path's last segment (as written) when it
// ends in ".exe"; else "Quenvar-{version}.exe"; each passed through sanitize_update_file_name.
std::string choose_update_file_name(const std::optional<std::string>& file_name, std::string_view url_path,
                                    std::string_view version);

// `name` (as chosen above, so ending in ".exe" in some case) when it has at most `max` bytes;
// else its part before that ending cut with platform::cut_name so that, ending kept, it has `max`.
std::string fit_update_file_name(std::string_view name, std::size_t max);

}  // namespace quenvar::updates
