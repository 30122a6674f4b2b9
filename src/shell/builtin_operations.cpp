// The built-in operations the page's own title bar and start-up need. The grant is checked
// before any of them runs.

#include "src/shell/shell.h"

namespace quenvar {

// Starts a window move with button 1 at the pointer's current screen position. Without a seat or
// pointer, it does nothing.
void Shell::start_window_drag() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

CommandResult Shell::run_builtin(std::string_view operation) {
  using Json = nlohmann::ordered_json;
  const AppIdentity& id = context_.identity;
  // The app and deep-link operations answer even after the main window is closed; only the window
  // operations below need it.
  if (operation == "plugin:app|version") return Json(id.version);
  if (operation == "plugin:app|name") return Json(id.product_name);
  if (operation == "plugin:app|identifier") return Json(id.identifier);
  if (operation == "plugin:deep-link|get_current") {
    std::vector<std::string> links = deep_links_.current();
    // An empty list answers null rather than [].
    if (links.empty()) return Json(nullptr);
    return Json(links);
  }
  if (!window_) return tl::unexpected(std::string("window main is closed"));
  if (operation == "plugin:window|ready") {
    show_main_window();
    return Json(nullptr);
  }
  if (operation == "plugin:window|is_visible") return Json(is_main_visible());
  // This reports the shell's tracked maximized_ flag, not a fresh query of the toolkit.
  if (operation == "plugin:window|is_maximized") return Json(maximized_);
  if (operation == "plugin:window|title") return Json(gtk_window_get_title(window_));
  if (operation == "plugin:window|start_dragging") {
    start_window_drag();
    return Json(nullptr);
  }
  if (operation == "plugin:window|minimize") {
    gtk_window_iconify(window_);
    return Json(nullptr);
  }
  if (operation == "plugin:window|maximize") {
    gtk_window_maximize(window_);
    return Json(nullptr);
  }
  if (operation == "plugin:window|internal_toggle_maximize") {
    // Which direction to toggle depends on maximized_, so that flag must follow the window's real
    // state.
    if (maximized_) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    return Json(nullptr);
  }
  if (operation == "plugin:window|close") {
    gtk_window_close(window_);
    return Json(nullptr);
  }
  // Any other name, including a well-formed "plugin:" one, is an error text for the page's
  // rejected promise.
  return tl::unexpected("command " + std::string(operation) + " is not available in this build");
}

}  // namespace quenvar
