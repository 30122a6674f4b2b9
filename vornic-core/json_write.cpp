#include "vornic-core/json_write.h"

#include <exception>

#include "vornic-core/json.h"

namespace vornic::core::json {

tl::expected<void, WriteError> write_pretty_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& document,
                                                   mode_t mode,
                                                   const BeforeWrite& before_write) {
  std::string text;
  try {
    text = dump_pretty(document);
  } catch (const std::exception& e) {
    return tl::unexpected(WriteError{WriteError::Step::Serialize, e.what()});
  }
  if (before_write && !before_write(text)) return tl::unexpected(WriteError{WriteError::Step::Refused, {}});
  if (auto written = platform::write_file_atomic(path, text, mode); !written) {
    return tl::unexpected(WriteError{WriteError::Step::Write, written.error().message, written.error().code});
  }
  return {};
}

}  // namespace vornic::core::json
