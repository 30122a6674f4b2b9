#include "src/config/internal/fs.h"

#include <system_error>

#include "platform/filesystem.h"

namespace quenvar::config_internal {

namespace {

// The system's own words for an error ("Permission denied"), without the path the platform
// layer adds, as the launcher's messages name the path themselves where they need it.
std::string system_message(const vornic::platform::Error& e) {
  if (e.code != 0) return std::error_code(e.code, std::generic_category()).message();
  return e.message;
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

TextResult<void> remove_tree(const fs::path& path) {
  if (has_nul(path)) return text_error("path contains a NUL character");
  auto removed = vornic::platform::remove_all_no_follow(path);
  if (!removed) return text_error(system_message(removed.error()));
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

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return !has_nul(path) && fs::is_regular_file(path, ec);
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

namespace {

// Length of the valid UTF-8 sequence at the front of `s`, or the negated length of the maximal
// invalid prefix (at least 1) that one U+FFFD replaces.
int utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  int length;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    unsigned char b = byte(i);
    unsigned char low = i == 1 ? lo : 0x80;
    unsigned char high = i == 1 ? hi : 0xBF;
    if (b < low || b > high) return -i;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    int n = utf8_sequence(text);
    if (n < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    int n = utf8_sequence(text);
    if (n > 0) {
      out.append(text.substr(0, static_cast<std::size_t>(n)));
    } else {
      out.append("\xEF\xBF\xBD");
      n = -n;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return out;
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace quenvar::config_internal
