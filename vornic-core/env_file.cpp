#include "vornic-core/env_file.h"

#include "platform/filesystem.h"
#include "vornic-core/lifetime.h"
#include "vornic-core/utf8.h"

namespace vornic::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExport = "export ";

std::string_view without_byte_order_marks(std::string_view line VORNIC_LIFETIMEBOUND) {
  while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  return line;
}

std::string_view strip_runs(std::string_view s VORNIC_LIFETIMEBOUND, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

void add_folder(std::vector<fs::path>& out, const fs::path& dir, const EnvFolderRow& row) {
  if (row.climb == EnvFolderRow::Climb::JoinedDotDots) {
    fs::path folder = dir;
    for (int i = 0; i < row.levels; ++i) folder /= "..";
    out.push_back(folder / ".env");
    return;
  }
  fs::path current = dir;
  out.push_back(current / ".env");
  for (int i = 0; i < row.levels && current.has_relative_path(); ++i) {
    current = current.parent_path();
    out.push_back(current / ".env");
  }
}

}  // namespace

std::string unquote_env_value(std::string_view value, const EnvLineRules& rules) {
  value = rules.trim(value);
  if (rules.quotes == EnvLineRules::Quotes::AllDoubleThenAllSingle) {
    return std::string(strip_runs(strip_runs(value, '"'), '\''));
  }
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    value = rules.trim(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

std::optional<std::string> find_env_file_value(std::string_view text, std::string_view key, const EnvLineRules& rules) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    line = rules.trim(line);
    if (rules.drops_byte_order_marks) line = rules.trim(without_byte_order_marks(line));
    if (line.empty() || line.starts_with('#')) continue;
    if (rules.drops_export && line.starts_with(kExport)) line = rules.trim(line.substr(kExport.size()));
    auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (rules.line_without_equals_ends_file) return std::nullopt;  // not a ".env" file after all
      continue;
    }
    if (rules.trim(line.substr(0, equals)) != key) continue;
    std::string value = unquote_env_value(line.substr(equals + 1), rules);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::vector<fs::path> env_file_candidates(std::span<const EnvFolderRow> rows,
                                          const std::optional<fs::path>& working_dir,
                                          const std::optional<fs::path>& launcher_dir) {
  std::vector<fs::path> out;
  for (const EnvFolderRow& row : rows) {
    const auto& dir = row.base == EnvFolderRow::Base::WorkingDir ? working_dir : launcher_dir;
    if (dir) add_folder(out, *dir, row);
  }
  return out;
}

std::optional<std::string> read_env_files(std::span<const fs::path> files, std::string_view key,
                                          const EnvLineRules& rules) {
  for (const fs::path& file : files) {
    auto text = platform::read_file(file);
    if (!text || (rules.skips_files_not_utf8 && !is_valid_utf8(*text))) continue;
    if (auto value = find_env_file_value(*text, key, rules)) return value;
  }
  return std::nullopt;
}

}  // namespace vornic::core
