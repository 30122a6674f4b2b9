#include "src/accounts/env_setting.h"

#include <system_error>

#include "platform/paths.h"
#include "vornic-core/env_file.h"
#include "vornic-core/text.h"
#include "vornic-core/utf8.h"

namespace quenvar {

namespace fs = std::filesystem;
using vornic::core::EnvFolderRow;
using vornic::core::EnvLineRules;

namespace {

// The Microsoft client id's ".env" rules: Unicode blanks (people paste ids with no-break
// spaces), byte-order marks and "export " tolerated, one pair of quotes per pass, and a line
// without "=" abandons the file as not a ".env" file at all.
const EnvLineRules kLineRules{
    .trim = vornic::core::trim_unicode,
    .drops_byte_order_marks = true,
    .drops_export = true,
    .line_without_equals_ends_file = true,
    .quotes = EnvLineRules::Quotes::OneMatchingPair,
    .skips_files_not_utf8 = true,
};

// The working directory first, then the launcher's directory, each with its first three parents.
constexpr EnvFolderRow kFolders[] = {
    {EnvFolderRow::Base::WorkingDir, EnvFolderRow::Climb::FolderAndParents, 3},
    {EnvFolderRow::Base::LauncherDir, EnvFolderRow::Climb::FolderAndParents, 3},
};

// An empty folder is as unknown as a missing one: it would name ".env" relative to nothing.
std::optional<fs::path> known(const std::optional<fs::path>& dir) {
  if (!dir || dir->empty()) return std::nullopt;
  return dir;
}

}  // namespace

std::string unquote_env_value(std::string_view text) { return vornic::core::unquote_env_value(text, kLineRules); }

std::optional<std::string> find_env_file_value(std::string_view text, std::string_view key) {
  return vornic::core::find_env_file_value(text, key, kLineRules);
}

std::vector<fs::path> env_file_candidates(const std::optional<fs::path>& working_dir,
                                          const std::optional<fs::path>& launcher_dir) {
  return vornic::core::env_file_candidates(kFolders, known(working_dir), known(launcher_dir));
}

std::optional<std::string> resolve_env_setting(std::string_view key, const std::optional<std::string>& environment_value,
                                               std::span<const fs::path> candidates) {
  // A variable set to UTF-8 decides alone, even blank; one that is not UTF-8 counts as unset.
  std::optional<std::string> candidate;
  if (environment_value && vornic::core::is_valid_utf8(*environment_value)) {
    candidate = environment_value;
  } else {
    candidate = vornic::core::read_env_files(candidates, key, kLineRules);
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
