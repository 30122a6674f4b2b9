/*
 * Exercises the bridge CommandTable: register_rows sets handlers in list order and stops at the
 * first name the table lacks, find matches names exactly, a row nobody set answers with a "not
 * available in this build" error, and set refuses names outside the table. Each check runs a row
 * through run_command with a null answer callback and reads the returned result directly.
 */
#include "src/bridge/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "src/bridge/command_rows.h"
#include "src/bridge/dispatcher.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// A row whose name the table does not know is caught when it is registered, not when the page
// first calls it; the rows listed before it are already set.
TEST(RegisterRows, RefusesTheRegistrationAtTheFirstUnknownName) {
  // answer(i) gives each row a handler that returns its own index, so a row that was set answers
  // successfully whatever its position.
  auto answer = [](int n) { return without_args([n](const AppHandle&) -> CommandResult { return n; }); };
  struct Case {
    std::string_view name;
    std::vector<std::string_view> names;
    std::string error;                // empty: the registration succeeds
    std::vector<std::string_view> set;  // rows that answer their handler afterwards
  };
  const Case cases[] = {
      {"all known", {"get_config", "validate_java"}, "", {"get_config", "validate_java"}},
      {"misspelt second", {"get_config", "validate_javaa", "launch_game"},
       "command validate_javaa is not in the command table", {"get_config"}},
      {"case differs", {"Get_config"}, "command Get_config is not in the command table", {}},
      {"nothing to register", {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTable table;
    std::vector<CommandRow> rows;
    for (std::size_t i = 0; i < c.names.size(); ++i) rows.push_back({c.names[i], answer(static_cast<int>(i))});
    auto registered = register_rows(table, std::move(rows));
    // A successful registration maps to the empty string, which matches the empty error field of
    // the cases expected to succeed.
    EXPECT_EQ(registered ? std::string() : registered.error(), c.error);
    AppHandle app;
    // Every row of the table is run, not only the listed ones, and an unset row answers with the
    // unavailable error. So has_value is true just for the rows in set. In "misspelt second",
    // get_config is set, validate_javaa stops the registration, and launch_game, listed after it,
    // stays unset.
    for (const CommandRow& row : table.rows()) {
      const bool expect_set = std::find(c.set.begin(), c.set.end(), row.name) != c.set.end();
      auto r = run_command(row, app, CommandCall{std::string(row.name), {}, nullptr});
      EXPECT_EQ(r.has_value(), expect_set) << row.name;
    }
  }
}

// Lookup compares the whole name as given, so a changed case, a leading or trailing space, a
// prefix or the empty string all miss.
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
  AppHandle app;
  EXPECT_FALSE(table.set("launch_gamee", without_args([](const AppHandle&) -> CommandResult { return 1; })));
  // The refused name gained no row, and the row it resembles was left as it was.
  EXPECT_EQ(table.find("launch_gamee"), nullptr);
  // The refused set left launch_game with its default handler, which still answers the unavailable
  // error.
  auto before = run_command(*table.find("launch_game"), app, CommandCall{"launch_game", {}, nullptr});
  EXPECT_EQ(before.error(), "command launch_game is not available in this build");
  EXPECT_TRUE(table.set("launch_game", without_args([](const AppHandle&) -> CommandResult { return 1; })));
  auto after = run_command(*table.find("launch_game"), app, CommandCall{"launch_game", {}, nullptr});
  ASSERT_TRUE(after);
  // The handler's int 1 comes back as its JSON text "1".
  EXPECT_EQ(*after, "1");
}

}  // namespace
}  // namespace quenvar
