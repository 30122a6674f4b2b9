#pragma once
// Small file-system helpers of the configuration layer. Listings are sorted by name so that ids,
// order and "first match" never depend on the order the system happens to list in.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "src/bridge/text_result.h"
#include "vornic-core/utf8.h"

namespace quenvar::config_internal {

namespace fs = std::filesystem;

// Entries of a directory sorted by file name (byte order); entries that cannot be read are
// skipped and a directory that cannot be listed gives an empty list.
std::vector<fs::directory_entry> list_dir_sorted(const fs::path& dir);

// Whole file as bytes; the error is the system's message.
TextResult<std::string> read_file(const fs::path& path);

// Replaces the file at `path` with `bytes`: a temporary file beside it, fsync, chmod, rename, so
// a reader sees either the old or the new content, never part of one.
TextResult<void> write_file_atomic(const fs::path& path, std::string_view bytes, mode_t mode);

// What a failed JSON write says: `serialize` before the serialiser's words, `write` before the
// system's (as write_file_atomic gives them).
struct JsonWriteTexts {
  std::string_view serialize;
  std::string_view write;
};

// Writes `document` pretty-printed and atomically through the libraries' one JSON write
// (vornic-core/json_write.h); `before_write` sees the text before the file is touched.
TextResult<void> write_json_atomic(const fs::path& path, const nlohmann::ordered_json& document, mode_t mode,
                                   JsonWriteTexts texts,
                                   const std::function<void(std::string_view text)>& before_write = {});

// Removes the tree at `path`, which must lie strictly below `base`, walking down from `base` with
// no folder on the way followed through a link: a folder reached through a link is refused, so
// nothing outside `base` is removed (a link as the last component is removed itself).
TextResult<void> remove_tree_below(const fs::path& base, const fs::path& path);

// Removes the empty folder `path` below `base`, reached the same way.
TextResult<void> remove_empty_dir_below(const fs::path& base, const fs::path& path);

// Follows links, false on any error.
using vornic::platform::is_dir;
using vornic::platform::is_file;
bool exists(const fs::path& path);

// A path with an embedded NUL would reach the system cut short, naming another file.
bool has_nul(const fs::path& path);

// True when `inner` lies strictly below `outer`, compared component by component after lexical
// normalisation (".." in `inner` cannot climb out).
bool is_strictly_inside(const fs::path& outer, const fs::path& inner);

// Text from names and files follows the one UTF-8 rule of the libraries.
using vornic::core::is_valid_utf8;
using vornic::core::lossy_utf8;
using vornic::core::path_text;

}  // namespace quenvar::config_internal
