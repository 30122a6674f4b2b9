#pragma once
// Creating the folders of an instance path without ever passing through a symbolic link, so a
// link planted in an instance cannot send a pack's files elsewhere, and finding such a link before
// a file is read or written there. Only this library includes it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vornic::packs::internal {

struct DirFailure {
  std::filesystem::path path;  // the component that failed
  std::string detail;          // the system's text, or the refusal below
  bool is_link = false;        // a symbolic link stood at `path`
};

inline constexpr std::string_view kLinkRefusal = "refusing to write through a symbolic link";

// Creates root/relative one component at a time; a symbolic link at any component (the last
// included) fails with kLinkRefusal and creates nothing past it.
tl::expected<void, DirFailure> make_dirs_no_follow(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative);

// The first component of root/relative (the last included) that is a symbolic link; none when no
// link stands on the way (a component that is missing ends the walk).
std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& root,
                                                      const std::filesystem::path& relative);

// Creates the folders of `folder`, a folder inside `root`, as make_dirs_no_follow does; the
// failure's text ("refusing to write through a symbolic link: {path}" for a link), or nothing.
std::optional<std::string> make_folder_no_follow(const std::filesystem::path& root, const std::filesystem::path& folder);

}  // namespace vornic::packs::internal
