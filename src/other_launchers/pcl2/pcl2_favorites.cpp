#include "src/other_launchers/pcl2/pcl2_favorites.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/log_sink.h"
#include "vornic-core/text.h"
#include "vornic-core/utf8.h"

namespace quenvar {

namespace {

std::vector<std::string> favourite_card_ids(const std::vector<std::string_view>& lines) {
  std::vector<std::string> ids;
  for (std::string_view raw : lines) {
    std::string_view line = vornic::core::trim_unicode(raw);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = vornic::core::trim_unicode(line.substr(0, colon));
    std::string_view value = vornic::core::trim_unicode(line.substr(colon + 1));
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
    out += vornic::platform::log_quoted(n);
    first = false;
  }
  return out + "}";
}

}  // namespace

std::set<std::string> read_pcl_favorites(const std::filesystem::path& file, const vornic::platform::LogSink& log) {
  std::set<std::string> names;
  auto text = vornic::platform::read_file(file);
  if (!text || !vornic::core::is_valid_utf8(*text)) return names;
  std::vector<std::string_view> lines = vornic::core::split_lines(*text);
  std::vector<std::string> ids = favourite_card_ids(lines);
  if (ids.empty()) return names;
  for (std::string_view raw : lines) {
    std::string_view line = vornic::core::trim_unicode(raw);
    std::size_t colon = line.find(':');
    std::string_view key = vornic::core::trim_unicode(line.substr(0, colon));
    if (colon == std::string_view::npos || !key.starts_with("CardValue")) continue;
    std::string_view card = key.substr(9);
    bool marked = false;
    for (const std::string& id : ids) marked = marked || card == id;
    if (!marked) continue;
    std::string_view rest = line.substr(colon + 1);
    for (;;) {
      std::size_t next = rest.find(':');
      std::string_view piece = vornic::core::trim_unicode(rest.substr(0, next));
      if (!piece.empty()) names.emplace(piece);
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
  }
  if (!names.empty() && log) {
    log(fmt::format("[CONFIG] PCL 收藏实例 ({} 个): {} (from {})", names.size(), names_as_set(names),
                    vornic::core::path_text(file)));
  }
  return names;
}

}  // namespace quenvar
