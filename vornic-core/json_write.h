#pragma once
// Writing a JSON document the launcher owns: pretty-printed (json::dump_pretty) and replaced
// atomically, with the step that failed kept apart so each caller words its own two texts.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "platform/filesystem.h"

namespace vornic::core::json {

struct WriteError {
  enum class Step { Serialize, Write };
  Step step = Step::Write;
  // The serialiser's own text, or the file system's (platform::write_file_atomic's message).
  std::string message;
  // errno of a failed write where one applies, else 0: for callers that word the system's error
  // themselves, without the path the message names.
  int code = 0;
};

// `before_write`, when given, sees the text once it is made and before the file is touched.
tl::expected<void, WriteError> write_pretty_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& document,
                                                   mode_t mode = platform::kDefaultFileMode,
                                                   const std::function<void(std::string_view text)>& before_write = {});

}  // namespace vornic::core::json
