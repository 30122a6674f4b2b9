#include "src/config/internal/fs.h"

#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/json_write.h"

namespace quenvar::config_internal {

namespace {

// The system's own words for an error ("Permission denied"), without the path the platform
// layer adds, as the launcher's messages name the path themselves where they need it.
std::string system_message(int code, const std::string& message) {
  if (code != 0) return std::error_code(code, std::generic_category()).message();
  return message;
}

// A special file in a file's place is named: the system's words alone would not say where it is.
std::string system_message(const vornic::platform::Error& e) {
  if (e.code == vornic::platform::kNotRegularFile) return e.message;
  return system_message(e.code, e.message);
}

}  // namespace

std::vector<fs::directory_entry> list_dir_sorted(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  if (has_nul(dir)) return entries;
  auto names = vornic::platform::list_dir_sorted(dir);
  if (!names) return entries;
  for (const std::string& name : *names) {
    std::error_code ec;
    fs::directory_entry entry(dir / name, ec);
    if (!ec) entries.push_back(std::move(entry));
  }
  return entries;
}

TextResult<std::string> read_file(const fs::path& path) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  auto bytes = vornic::platform::read_file(path);
  if (!bytes) return text_error(system_message(bytes.error()));
  return std::move(*bytes);
}

TextResult<void> write_file_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  auto written = vornic::platform::write_file_atomic(path, bytes, mode);
  if (!written) return text_error(system_message(written.error()));
  return {};
}

TextResult<void> write_json_atomic(const fs::path& path, const nlohmann::ordered_json& document, mode_t mode,
                                   JsonWriteTexts texts, const std::function<void(std::string_view text)>& before_write) {
  using Step = vornic::core::json::WriteError::Step;
  if (has_nul(path)) return text_error(std::string(texts.write) + "path contains a NUL character");
  auto written = vornic::core::json::write_pretty_atomic(path, document, mode, [&](std::string_view text) {
    if (before_write) before_write(text);
    return true;
  });
  if (!written && written.error().step == Step::Serialize) {
    return text_error(std::string(texts.serialize) + written.error().message);
  }
  if (!written) return text_error(std::string(texts.write) + system_message(written.error().code, written.error().message));
  return {};
}

namespace {

// `path` relative to `base`, when it lies strictly below it.
TextResult<fs::path> relative_below(const fs::path& base, const fs::path& path) {
  if (has_nul(base) || has_nul(path)) return text_error("path contains a NUL character");
  if (!is_strictly_inside(base, path)) return text_error("not inside " + path_text(base));
  return path.lexically_normal().lexically_relative(base.lexically_normal());
}

}  // namespace

TextResult<void> remove_tree_below(const fs::path& base, const fs::path& path) {
  auto relative = relative_below(base, path);
  if (!relative) return tl::unexpected(relative.error());
  auto removed = vornic::platform::remove_all_below(base, *relative);
  if (!removed) return text_error(system_message(removed.error()));
  return {};
}

TextResult<void> remove_empty_dir_below(const fs::path& base, const fs::path& path) {
  auto relative = relative_below(base, path);
  if (!relative) return tl::unexpected(relative.error());
  auto removed = vornic::platform::remove_empty_dir_below(base, *relative);
  if (!removed) return text_error(system_message(removed.error()));
  return {};
}

bool exists(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::exists(path, ec);
}

bool has_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

bool is_strictly_inside(const fs::path& outer, const fs::path& inner) {
  fs::path a = outer.lexically_normal();
  fs::path b = inner.lexically_normal();
  auto ai = a.begin();
  auto bi = b.begin();
  for (; ai != a.end(); ++ai, ++bi) {
    if (ai->empty() && std::next(ai) == a.end()) break;  // trailing separator of `outer`
    if (bi == b.end() || *ai != *bi) return false;
  }
  for (; bi != b.end(); ++bi) {
    if (bi->empty() || *bi == ".") continue;
    if (*bi == "..") return false;
    return true;
  }
  return false;
}

}  // namespace quenvar::config_internal
