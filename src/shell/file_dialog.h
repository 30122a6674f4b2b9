#pragma once
// The desktop's native open-file dialog (the portal when one runs), shown on the GTK main thread
// while the calling command's thread waits for the choice: modal to the launcher's window, and
// one at a time.

#include <gtk/gtk.h>

#include "src/bridge/services.h"

namespace quenvar::shell {

// Blocks until the user chooses or cancels; call it from a command's thread, never from the
// main thread. Fails when no display is open. While a chooser is open, a call brings it forward
// and answers none, as a cancel does.
tl::expected<std::optional<std::string>, std::string> choose_file_native(const FileDialogRequest& request);

// The window choosers are modal to (main thread); forgotten when that window is destroyed.
void set_file_dialog_parent(GtkWindow* window);

}  // namespace quenvar::shell
