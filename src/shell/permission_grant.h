#pragma once
// Which of the shell's built-in operations the page may call ("plugin:window|close"): the
// launcher's own commands are not subject to it.

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quenvar {

struct GrantEntry {
  std::string operation;  // "plugin:" + plugin + "|" + operation
  std::string window;     // label of the window it applies to
};

struct PermissionGrant {
  std::vector<GrantEntry> entries;
};

// The granted operations: the default sets of the shell's plugins, the deep-link plugin's
// default set, seven window operations granted one by one, and the page's ready signal.
PermissionGrant launcher_permission_grant();

// Allows a call from a page of the application origin in window `window_label` when an entry
// names the operation for that window; otherwise fails with "Command {operation} not allowed by
// ACL". Pages of other origins are never allowed.
tl::expected<void, std::string> check_builtin_call(const PermissionGrant& grant,
                                                   std::string_view operation,
                                                   std::string_view window_label,
                                                   bool from_app_origin);

}  // namespace quenvar
