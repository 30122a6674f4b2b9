/*
 * Builds the fixed list of built-in operations the page may call, and checks a call against it.
 * Each entry pairs a string "plugin:<plugin>|<op>" with window "main". A check is a linear search
 * for an exact match on both fields. A call is allowed only when it comes from the application
 * origin and its operation text and window label equal one entry.
 */
#include "src/shell/permission_grant.h"

#include <initializer_list>

namespace quenvar {
namespace {

// Each op adds one entry. For example, grant(g, "path", {"join"}) appends {"plugin:path|join",
// "main"}.
void grant(PermissionGrant& g, std::string_view plugin, std::initializer_list<std::string_view> ops) {
  for (std::string_view op : ops) {
    g.entries.push_back({"plugin:" + std::string(plugin) + "|" + std::string(op), "main"});
  }
}

}  // namespace

// Every entry names window "main", so a check for any other window label fails.
PermissionGrant launcher_permission_grant() {
  PermissionGrant g;
  grant(g, "app", {"version", "name", "shell_version", "identifier", "bundle_type",
                   "register_listener", "remove_listener"});
  grant(g, "event", {"listen", "unlisten", "emit", "emit_to"});
  grant(g, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(g, "menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                    "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text",
                    "set_text", "is_enabled", "set_enabled", "set_accelerator",
                    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
                    "set_checked", "set_icon"});
  grant(g, "path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                    "basename", "is_absolute"});
  grant(g, "resources", {"close"});
  grant(g, "tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                    "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                    "set_show_menu_on_left_click"});
  grant(g, "webview", {"get_all_webviews", "webview_position", "webview_size",
                       "internal_toggle_devtools"});
  grant(g, "window", {"get_all_windows", "scale_factor", "inner_position", "outer_position",
                      "inner_size", "outer_size", "is_fullscreen", "is_minimized", "is_maximized",
                      "is_focused", "is_decorated", "is_resizable", "is_maximizable",
                      "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
                      "current_monitor", "primary_monitor", "monitor_from_point",
                      "available_monitors", "cursor_position", "theme", "is_always_on_top",
                      "internal_toggle_maximize"});
  // These seven change the window's state, unlike the queries granted above.
  grant(g, "window", {"center", "close", "maximize", "minimize", "set_always_on_top",
                      "set_skip_taskbar", "start_dragging"});
  grant(g, "deep-link", {"get_current"});
  // The window is created hidden; the page says when its first render is done and the shell
  // shows the window then. This shows nothing else and cannot hide it again.
  grant(g, "window", {"ready"});
  return g;
}

tl::expected<void, std::string> check_builtin_call(const PermissionGrant& grant,
                                                   std::string_view operation,
                                                   std::string_view window_label,
                                                   bool from_app_origin) {
  // The origin flag gates the whole search: when it is false no entry is looked at and the call is
  // refused.
  if (from_app_origin) {
    for (const GrantEntry& e : grant.entries) {
      // Matching is exact and case-sensitive on both fields, so "plugin:window" alone or
      // "plugin:Window|close" matches nothing.
      if (e.operation == operation && e.window == window_label) return {};
    }
  }
  // For example: "Command plugin:fs|read not allowed by ACL".
  return tl::unexpected("Command " + std::string(operation) + " not allowed by ACL");
}

}  // namespace quenvar
