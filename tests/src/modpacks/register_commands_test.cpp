/*
 * Tests that register_commands binds each command name to a handler that does its own work. The
 * file-chooser commands pass their title, extensions and filter name to the services' chooser, and
 * turn its answer into a JSON path, a JSON null on cancel, or an error with a prefix added. Each
 * modpack command decodes its own arguments. Every case builds a CommandTable with
 * register_commands over DialogServices and reaches handlers by name through find.
 */
#include "src/modpacks/register_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/src/bridge/test_services.h"

namespace quenvar::modpacks {
namespace {

// Services with a file chooser that answers what the test says and records what it was asked.
struct DialogServices {
  std::vector<FileDialogRequest> asked;
  tl::expected<std::optional<std::string>, std::string> answer;
  // The chooser lambda captures this, so a copy of DialogServices would still record into and
  // answer from the original object; each test uses the object where it was built.
  vornic::fakes::TestServices t{{.choose_file = [this](const FileDialogRequest& r) {
    asked.push_back(r);
    return answer;
  }}};
  // Bound once to the member t, so it refers to that object's services for the struct's whole
  // life.
  Services& services = t.services;
};

// Runs a command with empty arguments and a default AppHandle; find's result is dereferenced
// unchecked, so name must be registered.
CommandResult call(const CommandTable& table, std::string_view name) {
  CommandArgs args;
  AppHandle app;
  return table.find(name)->handler(CommandInput{name, args, app});
}

TEST(FileDialogCommands, FiltersChoicesCancelAndFailures) {
  struct Case {
    const char* command;
    tl::expected<std::optional<std::string>, std::string> answer;
    CommandResult want;
    std::vector<std::string> extensions;
    std::string title;
  } cases[] = {
      {"choose_zip_file", std::optional<std::string>("/home/p/pack.zip"), nlohmann::ordered_json("/home/p/pack.zip"), {"zip", "mrpack"},
       "选择要导入的 ZIP 整合包"},
      {"choose_zip_file", std::optional<std::string>(), nlohmann::ordered_json(nullptr), {"zip", "mrpack"}, "选择要导入的 ZIP 整合包"},
      {"choose_repair_file", std::optional<std::string>("/home/p/a.jar"), nlohmann::ordered_json("/home/p/a.jar"), {},
       "选择用于修复的本地文件"},
      {"choose_repair_file", tl::unexpected(std::string("no display is open")),
       tl::unexpected(std::string("打开文件选择器失败: no display is open")), {}, "选择用于修复的本地文件"},
  };
  // A fresh DialogServices and table per case keep asked holding only this case's requests, so the
  // size check below proves the chooser was asked exactly once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    DialogServices s;
    s.answer = c.answer;
    CommandTable table;
    ASSERT_TRUE(register_commands(table, s.services));
    EXPECT_EQ(call(table, c.command), c.want);
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0].extensions, c.extensions);
    // A filter name is expected only when extensions are given: the ZIP chooser has two, the
    // repair chooser none, so its filter name is empty.
    EXPECT_EQ(s.asked[0].filter_name, c.extensions.empty() ? "" : "ZIP 整合包");
    EXPECT_EQ(s.asked[0].title, c.title);
  }
}

// Each row decodes its own command's arguments: given every required key but its last, a row
// names that key, so a row left empty or wired to another command's body answers otherwise.
TEST(ModpackCommands, EachRowReadsItsOwnArguments) {
  struct Case {
    std::string_view command;
    const char* args;
    std::string_view missing;
  } cases[] = {
      {"download_modpack",
       R"({"modpackId": "p", "versionId": "v", "versionLabel": "l", "instanceName": "i", "downloadUrl": "u"})",
       "archiveType"},
      {"download_url", R"({"url": "u"})", "instanceName"},
      {"import_zip", R"({"zipPath": "z", "instanceName": "i"})", "modpackId"},
      {"get_instance_download_failures_command", "{}", "instanceId"},
      {"redownload_instance_failure_command", R"({"instanceId": 1})", "failurePath"},
      {"repair_instance_failure_with_file_command", R"({"instanceId": 1, "failurePath": "f"})", "sourceFile"},
  };
  DialogServices s;
  CommandTable table;
  // One table serves every case, since each case expects only an argument-decoding error.
  ASSERT_TRUE(register_commands(table, s.services));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    AppHandle app;
    auto args = vornic::core::json::parse(c.args);
    ASSERT_TRUE(args);
    auto r = table.find(c.command)->handler(CommandInput{c.command, CommandArgs::from_json(*args), app});
    ASSERT_FALSE(r);
    // Index {0} is the command and {1} the key, e.g. "invalid args `modpackId` for command
    // `import_zip`: command import_zip missing required key modpackId".
    EXPECT_EQ(r.error(), fmt::format("invalid args `{1}` for command `{0}`: command {0} missing required key {1}",
                                     c.command, c.missing));
  }
}

}  // namespace
}  // namespace quenvar::modpacks
