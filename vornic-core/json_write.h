#pragma once
// Writing a JSON document the launcher owns: pretty-printed (json::dump_pretty) and replaced
// atomically, with the step that failed kept apart so each caller words its own texts. Every
// such document goes through here; a writer that must note the exact bytes first (a journal line
// naming their digest) does so in `before_write`, which may also stop the write.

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
  // Refused: `before_write` stopped the write; the caller holds its reason.
  enum class Step { Serialize, Refused, Write };
  Step step = Step::Write;
  // The serialiser's own text, or the file system's (platform::write_file_atomic's message).
  std::string message;
  // errno of a failed write where one applies, else 0: for callers that word the system's error
  // themselves, without the path the message names.
  int code = 0;
};

// `before_write`, when given, sees the exact text once it is made and before the file is touched;
// returning false leaves the file as it was.
using BeforeWrite = std::function<bool(std::string_view text)>;

tl::expected<void, WriteError> write_pretty_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& document,
                                                   mode_t mode = platform::kDefaultFileMode,
                                                   const BeforeWrite& before_write = {});

}  // namespace vornic::core::json
