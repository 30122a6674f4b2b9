#include "src/other_launchers/pcl2/pcl2_favorites.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "src/config/text_files.h"
#include "src/config/other_launchers.h"

namespace quenvar {

using config_text::trim;

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> favourite_card_ids(const std::vector<std::string_view>& lines) {
  std::vector<std::string> ids;
  for (std::string_view raw : lines) {
    std::string_view line = trim(raw);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (key.starts_with("CardKey") && value == "-1" && key.size() > 7) {
      ids.emplace_back(key.substr(7));
    }
  }
  return ids;
}

std::string names_as_set(const std::set<std::string>& names) {
  std::string out = "{";
  bool first = true;
  for (const std::string& n : names) {
    if (!first) out += ", ";
    out += config_text::log_quoted(n);
    first = false;
  }
  return out + "}";
}

}  // namespace

std::set<std::string> read_pcl_favorites(const AppConfig& config) {
  std::set<std::string> names;
  std::filesystem::path file = pcl2_settings_file(config);
  auto text = config_text::read_file(file);
  if (!text || !config_text::is_valid_utf8(*text)) return names;
  std::vector<std::string_view> lines = lines_of(*text);
  std::vector<std::string> ids = favourite_card_ids(lines);
  if (ids.empty()) return names;
  for (std::string_view raw : lines) {
    std::string_view line = trim(raw);
    std::size_t colon = line.find(':');
    std::string_view key = trim(line.substr(0, colon));
    if (colon == std::string_view::npos || !key.starts_with("CardValue")) continue;
    std::string_view card = key.substr(9);
    bool marked = false;
    for (const std::string& id : ids) marked = marked || card == id;
    if (!marked) continue;
    std::string_view rest = line.substr(colon + 1);
    for (;;) {
      std::size_t next = rest.find(':');
      std::string_view piece = trim(rest.substr(0, next));
      if (!piece.empty()) names.emplace(piece);
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
  }
  if (!names.empty()) {
    config_text::log_line(fmt::format("[CONFIG] PCL 收藏实例 ({} 个): {} (from {})", names.size(),
                                          names_as_set(names), config_text::path_text(file)));
  }
  return names;
}

}  // namespace quenvar
