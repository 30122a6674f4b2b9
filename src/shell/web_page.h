#pragma once
// Opening web pages and folders with the user's default handlers (through GIO, never a shell).

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quenvar {

// Opens an http or https address in the user's browser and returns once the system has taken
// it. Fails with "验证网页地址无效: {e}" when it is not an absolute URL, "只能打开 http/https 网页"
// for any other scheme, "打开网页失败: {e}" when the system refuses. The address is handed over
// unchanged, as data.
tl::expected<void, std::string> open_web_page(std::string_view address);

// Opens a folder in the user's file manager; fails with the system's error text.
tl::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace quenvar
