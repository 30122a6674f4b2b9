#pragma once
// The desktop's native open-file dialog (the portal when one runs), shown on the GTK main thread
// while the calling command's thread waits for the choice.

#include "src/bridge/services.h"

namespace quenvar::shell {

// Blocks until the user chooses or cancels; call it from a command's thread, never from the
// main thread. Fails when no display is open.
tl::expected<std::optional<std::string>, std::string> choose_file_native(const FileDialogRequest& request);

}  // namespace quenvar::shell
