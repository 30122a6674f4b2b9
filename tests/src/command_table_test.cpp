/*
 * Checks the lib command table. A fresh CommandTable lists its 38 names in a fixed order, finds
 * names only on an exact match, answers unset rows with the unavailable error, and refuses set for
 * names outside the table without growing it. The last test checks that launcher_command_table
 * puts a real handler behind open_external_url.
 */
#include "src/lib/command_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/lib/dispatcher.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// rows() is compared in order, so moving a name within the table fails this test just as dropping
// one does.
TEST(CommandTable, HoldsTheThirtyEightNamesInOrder) {
  const std::vector<std::string_view> expected = {
      "get_config", "save_config_command", "reset_config_command", "get_local_modpacks_command",
      "get_instance_path", "open_instance_folder", "delete_instance_command",
      "fetch_announcements", "fetch_remote_json", "fetch_version_info", "check_launcher_update",
      "download_launcher_update", "login_offline", "login_microsoft", "cancel_microsoft_login",
      "open_external_url", "get_accounts", "delete_account", "download_modpack", "download_url",
      "choose_zip_file", "choose_repair_file", "get_instance_download_failures_command",
      "repair_instance_failure_with_file_command", "redownload_instance_failure_command",
      "clear_instance_partial_failure_command", "discard_partial_instance_command", "import_zip",
      "list_instance_dlcs_command", "install_instance_dlc", "update_instance_dlc",
      "set_instance_dlc_enabled", "remove_instance_dlc", "launch_game", "cancel_launch_command",
      "cleanup_error_instances_command", "get_java_versions", "validate_java"};
  CommandTable table;
  std::vector<std::string_view> names;
  for (const CommandRow& row : table.rows()) names.push_back(row.name);
  EXPECT_EQ(names, expected);
}

TEST(CommandTable, FindsOnlyExactNames) {
  CommandTable table;
  struct Case {
    std::string_view name;
    bool found;
  };
  const Case cases[] = {
      {"launch_game", true},   {"Launch_game", false}, {"launch_game ", false},
      {" launch_game", false}, {"launch", false},      {"", false},
      {"validate_java", true}, {"plugin:window|close", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.find(c.name) != nullptr, c.found);
  }
}

TEST(CommandTable, RowsWithoutTheirSubsystemSaySo) {
  CommandTable table;
  AppHandle app;
  const CommandRow* row = table.find("launch_game");
  ASSERT_TRUE(row);
  auto r = run_command(*row, app, CommandCall{"launch_game", {}, nullptr});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "command launch_game is not available in this build");
}

TEST(CommandTable, SetRefusesNamesOutsideTheTable) {
  CommandTable table;
  EXPECT_FALSE(table.set("launch_gamee", without_args([](const AppHandle&) -> CommandResult { return 1; })));
  // The refused name added no row, so the count is still 38.
  EXPECT_EQ(table.rows().size(), 38u);
  EXPECT_TRUE(table.set("launch_game", without_args([](const AppHandle&) -> CommandResult { return 1; })));
}

TEST(LauncherCommands, OpenExternalUrlIsWired) {
  CommandTable table = launcher_command_table();
  AppHandle app;
  // The url argument is read from a JSON object. A mailto link is refused with the handler's own
  // text rather than the unavailable error, which shows the row was set.
  auto r = run_command(*table.find("open_external_url"), app,
                       CommandCall{"open_external_url", CommandArgs::from_json(*json::parse(R"({"url":"mailto:a@b.c"})")), nullptr});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "只能打开 http/https 网页");
}

}  // namespace
}  // namespace quenvar
