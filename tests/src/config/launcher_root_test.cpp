/*
 * Checks how the launcher chooses its root folder. The first test runs a table of cases through
 * choose_launcher_root, each in a fresh sandbox. In each case the executable's folder is created
 * below the sandbox, may hold one entry, and a writability probe answers with the case's flag. The
 * test then checks whether the choice is that folder, the data folder's "quenvar" subfolder, or
 * nothing, and that the probe is only ever asked about the executable's folder. The second test
 * feeds running_launcher_root explicit executable, data-folder and current-folder values.
 */
#include "src/config/launcher_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::LauncherSandbox;

// In the table, every folder ending in "bin" resolves to the data folder whatever it holds or
// allows. The "games/quenvar" folder is kept only when writable, whether or not it holds a
// configuration.
TEST(LauncherRoot, PortableCopiesKeepTheirFolderInstalledOnesUseTheDataFolder) {
  struct Case {
    std::string_view name;
    std::string_view folder;    // the executable's folder, below the sandbox
    std::string_view holds;     // an entry already in it; empty: none
    bool writable;
    bool data_home_known;
    // "exe" is compared with exe_dir, "data" with data_home / "quenvar", and "none" with an empty
    // result.
    std::string_view expected;  // "exe", "data" or "none"
  };
  const Case cases[] = {
      {"portable copy, e.g. the build folder", "build/src/app", "", true, true, "exe"},
      {"installed in a bin folder the user cannot write", "usr/local/bin", "", false, true, "data"},
      {"a bin folder the user can write (root)", "usr/local/bin", "", true, true, "data"},
      {"a bin folder holding a configuration is still not written", "opt/bin", "config.json", true, true, "data"},
      {"writable folder holding a configuration", "games/quenvar", "config.json", true, true, "exe"},
      {"read-only folder holding another user's configuration", "games/quenvar", "config.json", false, true, "data"},
      {"read-only folder holding the store", "games/quenvar", ".modpacks", false, true, "data"},
      {"read-only folder without the launcher's files", "games/quenvar", "", false, true, "data"},
      {"no data folder to fall back to", "usr/bin", "", false, false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sandbox per case resets HOME, the XDG variables and the executable-path hook, so no
    // case sees another's files.
    LauncherSandbox sandbox;
    fs::path exe_dir = sandbox.base() / c.folder;
    fs::create_directories(exe_dir);
    if (!c.holds.empty()) LauncherSandbox::write(exe_dir / c.holds, "{}");
    fs::path data_home = sandbox.home() / ".local/share";
    bool asked_other = false;
    auto root = choose_launcher_root(LauncherRootInputs{
        exe_dir,
        [&](const fs::path& dir) {
          asked_other = asked_other || dir != exe_dir;
          return c.writable;
        },
        c.data_home_known ? std::optional(data_home) : std::nullopt});
    EXPECT_FALSE(asked_other);
    if (c.expected == "none") {
      EXPECT_FALSE(root);
      continue;
    }
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, c.expected == "exe" ? exe_dir : data_home / "quenvar");
  }
}

TEST(LauncherRoot, RunningLauncherUsesTheExecutableElseTheCurrentFolder) {
  LauncherSandbox sandbox;
  const fs::path data_home = sandbox.home() / ".local/share";
  // cwd is never created: the function only picks paths and is expected to return it unchanged.
  const fs::path cwd = sandbox.base() / "cwd";
  // A writable portable folder.
  EXPECT_EQ(running_launcher_root(sandbox.root() / "quenvar", data_home, cwd), sandbox.root());
  // An installed copy: the data folder, never the current one.
  EXPECT_EQ(running_launcher_root(fs::path("/usr/bin/quenvar"), data_home, cwd), data_home / "quenvar");
  // An installed copy with no data folder gets no root, not the current folder.
  EXPECT_EQ(running_launcher_root(fs::path("/usr/bin/quenvar"), std::nullopt, cwd), std::nullopt);
  // No executable path: the current folder, if known.
  EXPECT_EQ(running_launcher_root(std::nullopt, data_home, cwd), cwd);
  EXPECT_EQ(running_launcher_root(std::nullopt, data_home, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quenvar
