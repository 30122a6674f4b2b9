#include "src/updates/update_file_name.h"

#include <algorithm>

#include "platform/filesystem.h"
#include "vornic-core/text.h"

namespace quenvar::updates {
namespace {

using vornic::core::is_ascii_blank;

bool is_blank_text(std::string_view s) { return vornic::core::trim_ascii(s).empty(); }

bool ends_with_exe(std::string_view s) {
  if (s.size() < 4) return false;
  return vornic::core::ascii_lower(s.substr(s.size() - 4)) == ".exe";
}

// A control character (NUL above all) is no part of a name the disk takes.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::string sanitize_update_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Blanks at the ends are trimmed below, so they are left for that.
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos || (is_control(c) && !is_ascii_blank(c))) c = '_';
  }
  std::string_view s = vornic::core::trim_ascii(out);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  std::string result(s);
  std::replace_if(result.begin(), result.end(), is_control, '_');
  if (result.empty()) return "Quenvar-update.exe";
  if (!ends_with_exe(result)) result += ".exe";
  return result;
}

std::string choose_update_file_name(const std::optional<std::string>& file_name, std::string_view url_path,
                                    std::string_view version) {
  if (file_name && !is_blank_text(*file_name)) return sanitize_update_file_name(*file_name);
  std::string_view last = url_path.substr(url_path.rfind('/') == std::string_view::npos ? 0 : url_path.rfind('/') + 1);
  if (!last.empty() && !is_blank_text(last) && ends_with_exe(last)) return sanitize_update_file_name(last);
  return sanitize_update_file_name("Quenvar-" + std::string(version) + ".exe");
}

std::string fit_update_file_name(std::string_view name, std::size_t max) {
  constexpr std::size_t kEnding = 4;  // ".exe"
  if (name.size() <= max || max <= kEnding) return std::string(name);
  return vornic::platform::cut_name(name.substr(0, name.size() - kEnding), max - kEnding) +
         std::string(name.substr(name.size() - kEnding));
}

}  // namespace quenvar::updates
