#pragma once
// Creating the folders of an instance path without ever passing through a symbolic link, so a
// link planted in an instance cannot send a pack's files elsewhere. Only this library includes it.

#include <filesystem>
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

}  // namespace vornic::packs::internal
