/*
 * Checks the launcher's built-in grant through check_builtin_call. An operation passes only when
 * it is listed, called from the window named main, and from the app origin. Matching is
 * case-sensitive, and each refusal reads "Command <operation> not allowed by ACL".
 */
#include "src/shell/permission_grant.h"

#include <gtest/gtest.h>

namespace quenvar {
namespace {

TEST(PermissionGrant, AllowsGrantedOperationsOfWindowMainOnly) {
  PermissionGrant grant = launcher_permission_grant();
  struct Case {
    std::string_view operation;
    std::string_view window;
    bool from_app_origin;
    bool allowed;
  };
  // Refused rows cover unlisted operations, a listed operation from another window, the main
  // window from another origin, and a change of letter case.
  const Case cases[] = {
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:window|close", "main", true, true},
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:deep-link|get_current", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:window|ready", "main", true, true},
      {"plugin:window|show", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:webview|create_webview", "main", true, false},
      {"plugin:log|log", "main", true, false},
      {"plugin:window|close", "other", true, false},
      {"plugin:window|close", "main", false, false},
      {"plugin:window|Close", "main", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " in " + std::string(c.window));
    auto r = check_builtin_call(grant, c.operation, c.window, c.from_app_origin);
    EXPECT_EQ(r.has_value(), c.allowed);
    if (!r) {
      EXPECT_EQ(r.error(), "Command " + std::string(c.operation) + " not allowed by ACL");
    }
  }
}

TEST(PermissionGrant, HoldsTheNinetySixOperationsAndTheReadySignal) {
  // Ninety-six operations plus one entry for the ready signal make 97.
  EXPECT_EQ(launcher_permission_grant().entries.size(), 97u);
}

}  // namespace
}  // namespace quenvar
