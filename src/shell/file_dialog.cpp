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
  GtkFileChooserNative* dialog = nullptr;
};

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
  g_object_unref(dialog);
  state->done.set_value(chosen);
}

}  // namespace

Choice choose_file_native(const FileDialogRequest& request) {
  if (gdk_display_get_default() == nullptr) return tl::unexpected(std::string("no display is open"));
  auto state = std::make_unique<DialogState>();
  std::future<Choice> result = state->done.get_future();
  run_on_main_thread([request, raw = state.release()]() {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    if (!request.extensions.empty()) {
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
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    raw->dialog = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), raw);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return result.get();
}

}  // namespace quenvar::shell
