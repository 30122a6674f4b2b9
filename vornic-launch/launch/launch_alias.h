#pragma once
// The ASCII launch alias: a folder under ~/.quenvar/launch-roots with an ASCII-only name that
// links back into a game root whose path is not plain ASCII (or whose version document is not
// in the root itself), plus copies of the version document and JAR under the alias name, so the
// game sees only ASCII paths while it reads and writes the real instance.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/log_sink.h"
#include "vornic-launch/launch/json_documents.h"
#include "vornic-launch/launch/launch_error.h"

namespace vornic::launch {

// "<slug>-<8 hex>" or "instance-<8 hex>". The source text is `document_id` when its trimmed
// form is not empty, else `instance_name`; the slug keeps ASCII letters, digits, "-", "." and
// "_" and turns every other character into "-", then trims "-" from both ends.
std::string launch_alias_name(std::string_view instance_name, std::string_view document_id);

// `home`/.quenvar/launch-roots.
std::filesystem::path launch_roots_dir_under(const std::filesystem::path& home);
// The same under the user's home folder; HomeUnavailable when it cannot be found.
LaunchResult<std::filesystem::path> launch_roots_dir();

// Makes `link` a symbolic link to `target` (absolute). An existing link to the same folder is
// kept, another link or a file is replaced; a real directory is never removed: the step fails
// with LinkOverRealDirectory and leaves its contents alone.
LaunchResult<void> create_dir_link(const std::filesystem::path& link, const std::filesystem::path& target);

struct LaunchAliasResult {
  std::filesystem::path game_dir;
  std::string version_name;
};

// Decides whether the launch needs an alias and builds or refreshes it (see the file comment):
// no alias when the document lies directly in an all-ASCII game root and its name is ASCII.
// `launch_roots` is where alias roots live. Lines go to `log`. The document and the alias copy
// are read through `documents`, which keeps the copy as patched.
LaunchResult<LaunchAliasResult> prepare_launch_alias(const std::filesystem::path& game_root,
                                                     const std::filesystem::path& version_json_path,
                                                     std::string_view instance_name,
                                                     const std::filesystem::path& launch_roots,
                                                     const platform::LogSink& log, JsonDocuments& documents);
LaunchResult<LaunchAliasResult> prepare_launch_alias(const std::filesystem::path& game_root,
                                                     const std::filesystem::path& version_json_path,
                                                     std::string_view instance_name,
                                                     const std::filesystem::path& launch_roots,
                                                     const platform::LogSink& log);

// Whether `dir` lies inside `launch_roots` (compared lexically, after making both absolute).
bool is_inside_launch_roots(const std::filesystem::path& dir, const std::filesystem::path& launch_roots);

}  // namespace vornic::launch
