#pragma once
// ".env" files: KEY=VALUE lines that supply a service credential when its variable is unset.
// The reading is shared; each setting keeps its own rules (where its files lie, how its lines
// read) as a table beside its owner, as people's files already rely on each setting's rules.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornic::core {

// How one setting's ".env" lines read.
struct EnvLineRules {
  enum class Quotes {
    OneMatchingPair,         // trimmed; one pair of the same quote (" or ') removed, trimmed again
    AllDoubleThenAllSingle,  // trimmed; every leading and trailing ", then every leading and trailing '
  };
  // The white space a line, a key and a value lose at both ends.
  std::string_view (*trim)(std::string_view text);
  bool drops_byte_order_marks;          // U+FEFF at a line's start, then trimmed again
  bool drops_export;                    // a leading "export " before the key
  bool line_without_equals_ends_file;   // else such a line is skipped
  Quotes quotes;
  bool skips_files_not_utf8;            // a file that is not well-formed UTF-8 holds nothing
};

// One place to look: the ".env" of a folder the caller knows (the working directory, or the
// launcher's directory), and of folders above it.
struct EnvFolderRow {
  enum class Base { WorkingDir, LauncherDir };
  enum class Climb {
    FolderAndParents,  // the folder, then each of its first `levels` parents (lexically, never past the root)
    JoinedDotDots,     // the one folder `levels` ".." joins above (the system resolves them)
  };
  Base base;
  Climb climb;
  int levels;
};

// `value` without its quotes by `rule` (see EnvLineRules::Quotes).
std::string unquote_env_value(std::string_view value, const EnvLineRules& rules);

// The value of the first line of one ".env" text that sets `key` (case-sensitive) to something
// not empty after unquoting; blank and "#" lines are skipped. nullopt when there is none.
std::optional<std::string> find_env_file_value(std::string_view text, std::string_view key, const EnvLineRules& rules);

// The ".env" files the rows name, in row order; an unknown folder contributes nothing.
std::vector<std::filesystem::path> env_file_candidates(std::span<const EnvFolderRow> rows,
                                                       const std::optional<std::filesystem::path>& working_dir,
                                                       const std::optional<std::filesystem::path>& launcher_dir);

// The first value find_env_file_value gives in `files`, read in order; a file that cannot be read
// (or, by the rules, is not UTF-8) is skipped. nullopt when no file holds one.
std::optional<std::string> read_env_files(std::span<const std::filesystem::path> files, std::string_view key,
                                          const EnvLineRules& rules);

}  // namespace vornic::core
