#include "src/accounts/env_setting.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "src/accounts/internal/text.h"
#include "vornic-core/lifetime.h"

namespace quenvar {

namespace fs = std::filesystem;
using accounts_internal::trim;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kParentsSearched = 3;

std::string_view without_byte_order_marks(std::string_view line VORNIC_LIFETIMEBOUND) {
  while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  return line;
}

void add_dir_and_parents(std::vector<fs::path>& out, const std::optional<fs::path>& dir) {
  if (!dir || dir->empty()) return;
  fs::path current = *dir;
  out.push_back(current / ".env");
  for (int i = 0; i < kParentsSearched && current.has_relative_path(); ++i) {
    current = current.parent_path();
    out.push_back(current / ".env");
  }
}

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

std::string unquote_env_value(std::string_view text) {
  std::string_view value = trim(text);
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    value = trim(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

std::optional<std::string> find_env_file_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    line = trim(without_byte_order_marks(trim(line)));
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;  // not a ".env" file after all
    if (trim(line.substr(0, equals)) != key) continue;
    std::string value = unquote_env_value(line.substr(equals + 1));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::vector<fs::path> env_file_candidates(const std::optional<fs::path>& working_dir,
                                          const std::optional<fs::path>& launcher_dir) {
  std::vector<fs::path> out;
  add_dir_and_parents(out, working_dir);
  add_dir_and_parents(out, launcher_dir);
  return out;
}

std::optional<std::string> resolve_env_setting(std::string_view key, const std::optional<std::string>& environment_value,
                                               std::span<const fs::path> candidates) {
  std::optional<std::string> candidate;
  if (environment_value && accounts_internal::is_valid_utf8(*environment_value)) {
    candidate = environment_value;
  } else {
    for (const fs::path& file : candidates) {
      auto text = read_text_file(file);
      if (!text || !accounts_internal::is_valid_utf8(*text)) continue;
      candidate = find_env_file_value(*text, key);
      if (candidate) break;
    }
  }
  if (!candidate) return std::nullopt;
  std::string value = unquote_env_value(*candidate);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> env_setting_of_process(std::string_view key,
                                                  const std::optional<std::string>& environment_value) {
  std::optional<fs::path> working_dir;
  std::error_code ec;
  if (fs::path cwd = fs::current_path(ec); !ec) working_dir = cwd;
  std::optional<fs::path> launcher_dir;
  if (auto dir = vornic::platform::executable_dir()) launcher_dir = *dir;
  auto candidates = env_file_candidates(working_dir, launcher_dir);
  return resolve_env_setting(key, environment_value, candidates);
}

}  // namespace quenvar
