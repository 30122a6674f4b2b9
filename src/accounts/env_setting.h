#pragma once
// Service credentials that come from the environment or, failing that, from ".env" files near
// the working directory or the launcher (MICROSOFT_AUTH_CLIENT_ID). Nothing is built in. The
// files are read by vornic-core/env_file.h under this setting's own rules, listed in the source.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar {

// Trimmed; then, when at least 2 characters remain and the first and last are the same quote
// (" or '), that one pair is removed and the rest trimmed again.
std::string unquote_env_value(std::string_view text);

// Reads one ".env" text for `key`: lines are trimmed, leading byte-order marks dropped, blank and
// "#" lines skipped, a leading "export " removed; the first "=" splits key and value. A line
// without "=" ends the file. The value of the first matching line (case-sensitive key) that is
// not empty after unquote_env_value; nullopt when there is none.
std::optional<std::string> find_env_file_value(std::string_view text, std::string_view key);

// ".env" in `working_dir` and in each of its first three parents, then the same for
// `launcher_dir`; an unknown directory contributes nothing, and the root has no parent.
std::vector<std::filesystem::path> env_file_candidates(const std::optional<std::filesystem::path>& working_dir,
                                                       const std::optional<std::filesystem::path>& launcher_dir);

// The setting's value: `environment_value` when the variable is set to valid UTF-8 (even
// blank; no file is read then), else the first value find_env_file_value gives in the
// candidates (a file that cannot be read as UTF-8 is skipped); unquoted once more. nullopt when
// nothing was found or the result is empty.
std::optional<std::string> resolve_env_setting(std::string_view key, const std::optional<std::string>& environment_value,
                                               std::span<const std::filesystem::path> candidates);

// resolve_env_setting for this process: the variable's value as read at start-up, its working
// directory and the launcher's directory.
std::optional<std::string> env_setting_of_process(std::string_view key,
                                                  const std::optional<std::string>& environment_value);

}  // namespace quenvar
