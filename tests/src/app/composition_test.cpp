/*
 * Tests start-up composition: build_command_table runs registrars in order, launcher_command_table
 * wires every subsystem's rows to the given Services, LauncherServices finds other launchers'
 * library folders from the saved settings, and read_environment_switches reads each environment
 * variable once. RecordingServices builds TestServices whose page opener records addresses, so a
 * row's effect shows without a browser. Several tests change process environment variables or the
 * executable path, which other tests in the same process also see.
 */
#include "src/app/composition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "src/bridge/dispatcher.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/src/bridge/test_services.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// Test services whose web page opener records the addresses it is given.
struct RecordingServices {
  // Declared before t, so the vector exists when t's opener, which captures this, is set up.
  std::vector<std::string> opened_pages;
  vornic::fakes::TestServices t{
      {.open_web_page = [this](std::string_view address) -> tl::expected<void, std::string> {
        opened_pages.emplace_back(address);
        return {};
      }}};
  // A reference into this object's own t, so it is only valid while this RecordingServices lives.
  Services& services = t.services;
};

// fills_get_config registers a row the table knows; misspells_a_row registers a name the table
// lacks, so register_rows fails; counts_its_call counts its calls to show whether later registrars
// ran.
Registration fills_get_config(CommandTable& table, const Services&) {
  return register_rows(table, {{"get_config", without_args([](const AppHandle&) -> CommandResult { return 1; })}});
}
Registration misspells_a_row(CommandTable& table, const Services&) {
  return register_rows(table, {{"validate_javaa", without_args([](const AppHandle&) -> CommandResult { return 2; })}});
}
// A global counter, reset at the start of the test that uses it.
int later_calls = 0;
Registration counts_its_call(CommandTable&, const Services&) {
  ++later_calls;
  return {};
}

// Start-up builds its table through build_command_table and stops on its error.
TEST(BuildCommandTable, StopsAtTheFirstSubsystemWhoseRowsCannotBeRegistered) {
  RecordingServices t;
  later_calls = 0;
  const CommandRegistrar registrars[] = {&fills_get_config, &misspells_a_row, &counts_its_call};
  // The second registrar fails, the build stops and returns its error, and the third never runs,
  // so later_calls stays 0.
  auto table = build_command_table(t.services, registrars);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "command validate_javaa is not in the command table");
  EXPECT_EQ(later_calls, 0);

  const CommandRegistrar fine[] = {&fills_get_config, &counts_its_call};
  // Without the misspelled row the build succeeds and the counter reaches one.
  EXPECT_TRUE(build_command_table(t.services, fine));
  EXPECT_EQ(later_calls, 1);
}

CommandCall call(std::string name, std::string_view args) {
  // The parse result is dereferenced, so args must be valid JSON.
  return CommandCall{std::move(name), CommandArgs::from_json(*json::parse(args)), nullptr};
}

// Every subsystem of this build registers, and its rows reach the services they were given.
TEST(LauncherCommandTable, RowsOfEverySubsystemUseTheGivenServices) {
  RecordingServices t;
  auto table = launcher_command_table(t.services);
  ASSERT_TRUE(table) << table.error();
  AppHandle app;

  // The row's call reaches the recording opener given in the services.
  auto opened = run_command(*table->find("open_external_url"), app,
                            call("open_external_url", R"({"url":"https://example.invalid/page"})"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(t.opened_pages, std::vector<std::string>{"https://example.invalid/page"});

  auto java = run_command(*table->find("validate_java"), app,
                          call("validate_java", R"({"javaPath":"/nonexistent.invalid/bin/java"})"));
  // A path that does not exist is reported with the path itself in the message.
  EXPECT_EQ(java.error(), "Java 路径不存在: /nonexistent.invalid/bin/java");

  // A configuration row decodes its arguments before it touches the disk.
  auto path = run_command(*table->find("get_instance_path"), app, call("get_instance_path", "{}"));
  // A missing required key fails in argument decoding, naming both the key and the command.
  EXPECT_EQ(path.error(),
            "invalid args `instanceId` for command `get_instance_path`: command get_instance_path missing required key instanceId");
}

TEST(LauncherServices, LaunchesSearchTheOtherLaunchersLibraryFoldersOfTheSettings) {
  namespace fs = std::filesystem;
  static constexpr const char* kFlatpakPrism = ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher";
  using Roots = std::vector<fs::path>;
  struct Case {
    const char* name;
    const char* pcl2;   // the setting, "{tmp}" standing for the test's folder
    const char* prism;
    bool launcher_root_libraries;  // the launcher's own root holds PCL2's library folder
    Roots (*expected)(const fs::path& tmp, const fs::path& root);
  } cases[] = {
      {"both set, with spaces", "  {tmp}/pcl2 ", "\t{tmp}/prism ", false,
       [](const fs::path& tmp, const fs::path&) { return Roots{tmp / "pcl2/.minecraft/libraries", tmp / "prism/libraries"}; }},
      {"both set, with ideographic and no-break spaces", "\u3000{tmp}/pcl2\u00a0", "\u00a0{tmp}/prism\u3000", false,
       [](const fs::path& tmp, const fs::path&) { return Roots{tmp / "pcl2/.minecraft/libraries", tmp / "prism/libraries"}; }},
      {"PCL2 unset: the launcher's root", "", "{tmp}/prism", true,
       [](const fs::path& tmp, const fs::path& root) { return Roots{root / ".minecraft/libraries", tmp / "prism/libraries"}; }},
      {"Prism unset: its data folder, then its Flatpak folder", "{tmp}/pcl2", "", false,
       [](const fs::path& tmp, const fs::path&) {
         // With the prism setting empty, the data folder under XDG_DATA_HOME comes first and the
         // kFlatpakPrism folder under HOME second.
         return Roots{tmp / "pcl2/.minecraft/libraries", tmp / "home/.local/share/PrismLauncher/libraries",
                      tmp / "home" / kFlatpakPrism / "libraries"};
       }},
  };
  // Each case gets a fresh temp folder with all four candidate library folders created, so only
  // the settings decide what is returned; the launcher root gets its own library folder only when
  // the case asks for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vornic::fakes::ScopedTempDir tmp;
    const fs::path root = tmp / "launcher";
    for (const fs::path& dir : {tmp / "pcl2/.minecraft/libraries", tmp / "prism/libraries",
                                tmp / "home/.local/share/PrismLauncher/libraries", tmp / "home" / kFlatpakPrism / "libraries"}) {
      fs::create_directories(dir);
    }
    if (c.launcher_root_libraries) fs::create_directories(root / ".minecraft/libraries");
    fs::create_directories(root);
    ::setenv("HOME", (tmp / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmp / "home/.local/share").c_str(), 1);
    // Places the launcher's root at tmp/launcher; reset after each case.
    vornic::platform::set_executable_path_for_testing(root / "quenvar");
    {
      // Scoped to this block, so it is gone before the executable path is reset and the next case
      // builds its own.
      LauncherServices launcher;
      auto config = launcher.services().config.load();
      ASSERT_TRUE(config) << config.error();
      auto with_tmp = [&](std::string text) {
        // Replaces only the first "{tmp}", which is 5 characters long.
        if (auto at = text.find("{tmp}"); at != std::string::npos) text.replace(at, 5, tmp.path().string());
        return text;
      };
      config->launcher.pcl2_root_dir = with_tmp(c.pcl2);
      config->launcher.prism_root_dir = with_tmp(c.prism);
      ASSERT_TRUE(launcher.services().config.save(*config));
      // Settings are saved first, then the roots are computed from them: the pcl2 root before the
      // prism one, with ASCII, ideographic and no-break blanks around each setting trimmed; an
      // empty pcl2 setting falls back to the launcher root's .minecraft/libraries.
      EXPECT_EQ(launcher.services().external_library_roots.get(*config), c.expected(tmp.path(), root));
    }
    vornic::platform::set_executable_path_for_testing(std::nullopt);
  }
}

// Each switch is read from the environment once, here; a defined switch counts even when empty.
TEST(EnvironmentSwitchesOfTheProcess, ReadAsTheyStandAtStartUp) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: not defined
  };
  // Each case sets all seven variables to the same value, or unsets all of them.
  const Case cases[] = {{"unset", nullptr}, {"empty", ""}, {"zero", "0"}, {"a path", "/opt/q.AppImage"}};
  const char* names[] = {"LAUNCHER_STREAM_GAME_LOGS", "QUENVAR_API_BASE_URL", "CURSEFORGE_API_KEY",
                         "MICROSOFT_AUTH_CLIENT_ID", "APPIMAGE", "LAUNCHER_WRITE_PREVIEW",
                         "LAUNCHER_FORCE_INSTALL_CHECK"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : names) {
      if (c.value) {
        ::setenv(name, c.value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    EnvironmentSwitches s = read_environment_switches();
    // Unset right after reading, so no other test sees these values.
    for (const char* name : names) ::unsetenv(name);
    const std::optional<std::string> expected = c.value ? std::optional<std::string>(c.value) : std::nullopt;
    // Flags are true whenever the variable is defined, even as "" or "0"; text switches keep the
    // value as given, and appimage is set only for an absolute path, so "" and "0" give nullopt.
    EXPECT_EQ(s.stream_game_logs, c.value != nullptr);
    EXPECT_EQ(s.write_launch_preview, c.value != nullptr);
    EXPECT_EQ(s.force_install_check, c.value != nullptr);
    EXPECT_EQ(s.dlc_api_base, expected);
    EXPECT_EQ(s.curseforge_api_key, expected);
    EXPECT_EQ(s.microsoft_client_id, expected);
    // Only an absolute path names the image.
    const bool absolute = c.value && c.value[0] == '/';
    EXPECT_EQ(s.appimage, absolute ? std::optional<std::filesystem::path>(c.value) : std::nullopt);
  }
}

// The Java search's two variables are read here too, as they stand; the process's own values come
// back afterwards, since every later test needs its PATH.
TEST(EnvironmentSwitchesOfTheProcess, ReadJavaHomeAndPathAsSet) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {{"unset", std::nullopt}, {"empty", ""}, {"relative", "jdk"}, {"a path", "/opt/jdk:/usr/bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentSwitches s;
    {
      // ScopedEnv sets or unsets the variable for this block and restores it on leaving; the
      // switches are read inside, so they see the case's value.
      vornic::fakes::ScopedEnv java_home("JAVA_HOME", c.value);
      vornic::fakes::ScopedEnv path("PATH", c.value);
      s = read_environment_switches();
    }
    // Empty and relative values are kept exactly as set.
    EXPECT_EQ(s.java_home, c.value);
    EXPECT_EQ(s.path, c.value);
  }
}

// The home folder is read here once, so the Java search below it never reads the environment.
TEST(EnvironmentSwitchesOfTheProcess, ReadTheHomeFolder) {
  vornic::fakes::ScopedEnv home("HOME", "/home/player");
  // HOME comes back as a path in switches.home.
  EXPECT_EQ(read_environment_switches().home, std::filesystem::path("/home/player"));
}

}  // namespace
}  // namespace quenvar
