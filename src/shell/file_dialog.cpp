#include "src/shell/file_dialog.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "src/shell/shell.h"

namespace quenvar::shell {

namespace {

using Choice = tl::expected<std::optional<std::string>, std::string>;

struct DialogState {
  std::promise<Choice> done;
};

// Main thread only: the window choosers belong to, and the chooser open now.
GtkWindow* parent_window = nullptr;
GtkFileChooserNative* open_chooser = nullptr;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogState> state(static_cast<DialogState*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // Names that are not valid UTF-8 are shown with replacement characters.
      gchar* text = g_utf8_make_valid(name, -1);
      chosen = std::string(text);
      g_free(text);
      g_free(name);
    }
  }
  open_chooser = nullptr;
  g_object_unref(dialog);
  state->done.set_value(chosen);
}

// The toolkit's own chooser window when it shows one; else the launcher's window, which the
// desktop's chooser is modal to and comes forward with.
void bring_chooser_forward() {
  GtkWindow* target = parent_window;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      target = GTK_WINDOW(l->data);
    }
  }
  g_list_free(all);
  if (target != nullptr) gtk_window_present(target);
}

void add_filter(GtkFileChooser* chooser, const FileDialogRequest& request) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  for (const std::string& ext : request.extensions) {
    // Both letter cases: "pack.ZIP" is a ZIP as well.
    std::string pattern = "*.";
    for (char c : ext) {
      if (g_ascii_isalpha(c)) {
        pattern += '[';
        pattern += g_ascii_tolower(c);
        pattern += g_ascii_toupper(c);
        pattern += ']';
      } else {
        pattern += c;
      }
    }
    gtk_file_filter_add_pattern(filter, pattern.c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);
}

}  // namespace

Choice choose_file_native(const FileDialogRequest& request) {
  if (gdk_display_get_default() == nullptr) return tl::unexpected(std::string("no display is open"));
  auto state = std::make_unique<DialogState>();
  std::future<Choice> result = state->done.get_future();
  run_on_main_thread([request, raw = state.release()]() {
    if (open_chooser != nullptr) {
      // A second click while one is open: the open one comes forward; this call chose nothing.
      std::unique_ptr<DialogState> second(raw);
      bring_chooser_forward();
      second->done.set_value(std::optional<std::string>());
      return;
    }
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent_window,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    if (!request.extensions.empty()) add_filter(GTK_FILE_CHOOSER(dialog), request);
    open_chooser = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), raw);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return result.get();
}

void set_file_dialog_parent(GtkWindow* window) {
  auto* slot = reinterpret_cast<gpointer*>(&parent_window);
  if (parent_window != nullptr) g_object_remove_weak_pointer(G_OBJECT(parent_window), slot);
  parent_window = window;
  if (parent_window != nullptr) g_object_add_weak_pointer(G_OBJECT(parent_window), slot);
}

}  // namespace quenvar::shell
