#pragma once
// The one rule that turns a user's, a group's or a server's name into a folder name.

#include <filesystem>
#include <string>
#include <string_view>

namespace quenvar {

// \ / : * ? " < > | each become "_", then Unicode white space and then dots are removed from
// both ends; an empty result becomes "_unknown". The result is never "." or "..".
std::string sanitize_folder_name(std::string_view name);

// base / sanitize_folder_name(name): an instance's flat location below the store.
std::filesystem::path join_sanitized_folder(const std::filesystem::path& base, std::string_view name);

}  // namespace quenvar
