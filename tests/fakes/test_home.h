#pragma once
// A home folder of the test's own: every per-user folder the launcher looks up points under it,
// so a test never reads or writes the real user's files.

#include <filesystem>

namespace vornic::fakes {

// Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR to folders under
// `home`, made if missing (the runtime folder private, as the desktop makes it).
void use_home(const std::filesystem::path& home);

}  // namespace vornic::fakes
