/*
 * Tests how a command row decodes its CommandArgs into typed handler arguments, and the exact
 * error text it gives when decoding fails. echo_table registers handlers typed like the real rows.
 * Each handler counts its runs and returns its decoded arguments as JSON. Each case then compares
 * that echo, or the error, with an expected text, and checks that the handler ran once on success
 * and never on failure. The cases cover unsigned ranges, required versus optional keys, null,
 * fractions, arguments that are not an object, bytes payloads, and the record form.
 */
#include "src/bridge/command_args.h"

#include <gtest/gtest.h>

#include <optional>

#include "src/bridge/command_table.h"
#include "src/bridge/dispatcher.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// A parse failure is reported, and the arguments fall back to a default json::Value so the case
// still runs and fails on its own checks.
CommandArgs args_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return CommandArgs::from_json(parsed ? *parsed : json::Value());
}

// A table whose rows echo their decoded arguments, typed as the real rows are.
CommandTable echo_table(int& runs) {
  CommandTable t;
  // Turns an absent optional into the text "none" so absence stays distinct from a real value in
  // the echo; for example, a missing sha256 echoes as [1,"d","u","none"].
  auto opt = [](const auto& o) -> nlohmann::ordered_json {
    if (!o) return "none";
    return *o;
  };
  // The keys bind to the template types by position. The handler returns the id itself, so
  // {"instanceId":3} echoes as "3".
  EXPECT_TRUE(t.set("launch_game", with_args<std::uint32_t>({"instanceId"},
                                                [&runs](const AppHandle&, std::uint32_t id) -> CommandResult {
                                                  ++runs;
                                                  return id;
                                                })));
  EXPECT_TRUE(t.set("install_instance_dlc",
        with_args<std::uint32_t, std::string, std::string, std::optional<std::string>>(
            {"instanceId", "dlcId", "downloadUrl", "sha256"},
            [&runs, opt](const AppHandle&, std::uint32_t id, std::string dlc, std::string url,
                         std::optional<std::string> sha) -> CommandResult {
              ++runs;
              return nlohmann::ordered_json::array({id, dlc, url, opt(sha)});
            })));
  EXPECT_TRUE(t.set("set_instance_dlc_enabled",
        with_args<std::uint32_t, std::string, bool>(
            {"instanceId", "dlcId", "enabled"},
            [&runs](const AppHandle&, std::uint32_t id, std::string dlc, bool on) -> CommandResult {
              ++runs;
              return nlohmann::ordered_json::array({id, dlc, on});
            })));
  // Only the size is echoed, so these cases test u64 decoding alone; the other parameters are
  // decoded and then ignored.
  EXPECT_TRUE(t.set("download_launcher_update",
        with_args<std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                  std::optional<std::uint64_t>>(
            {"url", "version", "fileName", "sha256", "fileSize"},
            [&runs, opt](const AppHandle&, std::string, std::string, std::optional<std::string>,
                         std::optional<std::string>, std::optional<std::uint64_t> size) -> CommandResult {
              ++runs;
              return opt(size);
            })));
  // The three optional types differ: text, u32 and bool. This lets null and absent be checked for
  // each kind of value.
  EXPECT_TRUE(t.set("download_modpack",
        with_args<std::string, std::optional<std::string>, std::optional<std::uint32_t>,
                  std::optional<bool>>(
            {"modpackId", "modpackName", "curseforgeModId", "updateExisting"},
            [&runs, opt](const AppHandle&, std::string id, std::optional<std::string> name,
                         std::optional<std::uint32_t> mod, std::optional<bool> update) -> CommandResult {
              ++runs;
              return nlohmann::ordered_json::array({id, opt(name), opt(mod), opt(update)});
            })));
  // The cases show that a row without arguments ignores any keys and accepts a bytes payload.
  EXPECT_TRUE(t.set("get_java_versions", without_args([&runs](const AppHandle&) -> CommandResult {
          ++runs;
          return nullptr;
        })));
  return t;
}

// An error reads "invalid args `KEY` for command `CMD`: " followed by the detail; for a missing
// key the detail names the command again. Keys decode in the listed order and the first failure
// stops decoding, so a missing dlcId is reported ahead of a downloadUrl of the wrong type.
TEST(CommandArgs, DecodesByTypeAndReportsTheFirstFailure) {
  struct Case {
    std::string_view name;
    std::string_view command;
    std::string_view args;  // JSON
    std::string_view answer;  // the result as JSON, or the exact error text
    bool ok;
  };
  const Case cases[] = {
      {"id as a whole number", "launch_game", R"({"instanceId":3})", "3", true},
      {"id at its maximum", "launch_game", R"({"instanceId":4294967295})", "4294967295", true},
      {"id missing names key and command twice", "launch_game", R"({})",
       "invalid args `instanceId` for command `launch_game`: command launch_game missing required key instanceId", false},
      {"snake_case key is not the key", "launch_game", R"({"instance_id":3})",
       "invalid args `instanceId` for command `launch_game`: command launch_game missing required key instanceId", false},
      {"id as a string", "launch_game", R"({"instanceId":"3"})",
       "invalid args `instanceId` for command `launch_game`: invalid type: string \"3\", expected u32", false},
      {"id negative", "launch_game", R"({"instanceId":-1})",
       "invalid args `instanceId` for command `launch_game`: invalid value: integer `-1`, expected u32", false},
      {"id too large", "launch_game", R"({"instanceId":4294967296})",
       "invalid args `instanceId` for command `launch_game`: invalid value: integer `4294967296`, expected u32", false},
      {"id null", "launch_game", R"({"instanceId":null})",
       "invalid args `instanceId` for command `launch_game`: invalid type: null, expected u32", false},
      {"unknown keys ignored", "launch_game", R"({"instanceId":7,"extra":[1,2]})", "7", true},
      {"optional text absent", "install_instance_dlc",
       R"({"instanceId":1,"dlcId":"d","downloadUrl":"u"})", R"([1,"d","u","none"])", true},
      {"optional text null", "install_instance_dlc",
       R"({"instanceId":1,"dlcId":"d","downloadUrl":"u","sha256":null})", R"([1,"d","u","none"])", true},
      {"required text empty", "install_instance_dlc",
       R"({"instanceId":1,"dlcId":"d","downloadUrl":""})", R"([1,"d","","none"])", true},
      {"required text missing", "install_instance_dlc", R"({"instanceId":1,"dlcId":"d"})",
       "invalid args `downloadUrl` for command `install_instance_dlc`: command install_instance_dlc missing required key downloadUrl", false},
      {"first missing wins over a later wrong type", "install_instance_dlc",
       R"({"instanceId":1,"downloadUrl":5})",
       "invalid args `dlcId` for command `install_instance_dlc`: command install_instance_dlc missing required key dlcId", false},
      {"flag as quoted true", "set_instance_dlc_enabled",
       R"({"instanceId":1,"dlcId":"d","enabled":"true"})",
       "invalid args `enabled` for command `set_instance_dlc_enabled`: invalid type: string \"true\", expected a boolean", false},
      {"flag", "set_instance_dlc_enabled", R"({"instanceId":1,"dlcId":"d","enabled":false})",
       R"([1,"d",false])", true},
      {"size zero", "download_launcher_update", R"({"url":"u","version":"v","fileSize":0})", "0", true},
      {"size absent", "download_launcher_update", R"({"url":"u","version":"v"})", R"("none")", true},
      {"size at its maximum", "download_launcher_update",
       R"({"url":"u","version":"v","fileSize":18446744073709551615})", "18446744073709551615", true},
      {"size negative", "download_launcher_update", R"({"url":"u","version":"v","fileSize":-5})",
       "invalid args `fileSize` for command `download_launcher_update`: invalid value: integer `-5`, expected u64", false},
      {"optional id null, optional flag absent", "download_modpack",
       R"({"modpackId":"m","modpackName":null,"curseforgeModId":null})", R"(["m","none","none","none"])", true},
      {"optional id and flag given", "download_modpack",
       R"({"modpackId":"m","modpackName":"n","curseforgeModId":12,"updateExisting":true})",
       R"(["m","n",12,true])", true},
      {"command without arguments ignores keys", "get_java_versions", R"({"a":1,"b":[true]})", "null", true},
      {"arguments that are not an object", "launch_game", R"([3])",
       "invalid args `instanceId` for command `launch_game`: command launch_game missing required key instanceId", false},
  };
  // A fresh table for each case keeps runs counting only this case's handler call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    CommandTable table = echo_table(runs);
    AppHandle app;
    const CommandRow* row = table.find(c.command);
    ASSERT_TRUE(row);
    auto r = run_command(*row, app, CommandCall{std::string(c.command), args_of(c.args), nullptr});
    // On a mismatch the message prints whichever side came back, result or error.
    ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error());
    EXPECT_EQ(r ? *r : r.error(), c.answer);
    EXPECT_EQ(runs, c.ok ? 1 : 0) << "the handler runs only after every argument decoded";
  }
}

// A number with a fraction or an exponent is refused for an integer type even when its value is
// whole: 3.0, or 1e2, which is 100. Only the shared prefix is checked here, not the detail after
// it.
TEST(CommandArgs, FractionsAreTypeErrorsForWholeNumbers) {
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string_view key;
  };
  const Case cases[] = {
      {"launch_game", R"({"instanceId":3.0})", "instanceId"},
      {"launch_game", R"({"instanceId":1e2})", "instanceId"},
      {"download_launcher_update", R"({"url":"u","version":"v","fileSize":1.5})", "fileSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int runs = 0;
    CommandTable table = echo_table(runs);
    AppHandle app;
    auto r = run_command(*table.find(c.command), app, CommandCall{std::string(c.command), args_of(c.args), nullptr});
    ASSERT_FALSE(r);
    std::string prefix = "invalid args `" + std::string(c.key) + "` for command `" + std::string(c.command) + "`: ";
    // Comparing a substring of the prefix's length fails cleanly even when the error is shorter
    // than the prefix.
    EXPECT_EQ(r.error().substr(0, prefix.size()), prefix);
    EXPECT_EQ(runs, 0);
  }
}

// A bytes payload holds no keyed values, so decoding fails at the first key and names it. The row
// without arguments never reads a key, so the same kind of payload passes there.
TEST(CommandArgs, BytesPayloadFailsAtTheFirstKey) {
  int runs = 0;
  CommandTable table = echo_table(runs);
  AppHandle app;
  auto r = run_command(*table.find("install_instance_dlc"), app,
                       CommandCall{"install_instance_dlc", CommandArgs::from_bytes("\x01\x02"), nullptr});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `instanceId` for command `install_instance_dlc`: command install_instance_dlc "
            "expected a value for key instanceId but the IPC call used a bytes payload");
  auto none = run_command(*table.find("get_java_versions"), app,
                          CommandCall{"get_java_versions", CommandArgs::from_bytes("x"), nullptr});
  EXPECT_TRUE(none);
}

// The arguments of a record-form row: required and optional keys of each kind.
struct InstallArgs {
  // These defaults are what a record keeps for an optional key that is absent or null: the
  // "optional keys absent keep defaults" case echoes [2,"u","none",false].
  std::uint32_t instance_id = 0;
  std::string url;
  std::optional<std::string> sha256;
  bool update_existing = false;
};

// The order of these calls is the decode order. With {"downloadUrl":5} the missing instanceId is
// reported, not the number in downloadUrl.
template <class F, json::FieldsOf<InstallArgs> A>
void fields(F& f, A& a) {
  f("instanceId", a.instance_id, json::Presence::Required);
  f("downloadUrl", a.url, json::Presence::Required);
  f("sha256", a.sha256, json::Presence::Optional);
  f("updateExisting", a.update_existing, json::Presence::Optional);
}

// The record form gives the same error texts as the positional form. A required key set to null is
// a type error, while an optional key set to null keeps its default.
TEST(CommandArgs, RecordFormDecodesByKeyWithTheSameTexts) {
  struct Case {
    std::string_view name;
    std::string_view args;    // JSON, or raw bytes when `bytes`
    bool bytes;
    std::string_view answer;  // the result as JSON, or the exact error text
    bool ok;
  };
  const Case cases[] = {
      {"all keys", R"({"instanceId":2,"downloadUrl":"u","sha256":"s","updateExisting":true})", false,
       R"([2,"u","s",true])", true},
      {"optional keys absent keep defaults", R"({"downloadUrl":"u","instanceId":2})", false,
       R"([2,"u","none",false])", true},
      // The page sends null for a flag it has no value for.
      {"optional flag null keeps its default", R"({"instanceId":2,"downloadUrl":"u","updateExisting":null})", false,
       R"([2,"u","none",false])", true},
      {"required key missing", R"({"instanceId":2})", false,
       "invalid args `downloadUrl` for command `install_instance_dlc`: command install_instance_dlc missing required "
       "key downloadUrl", false},
      {"required key null is a type error", R"({"instanceId":null,"downloadUrl":"u"})", false,
       "invalid args `instanceId` for command `install_instance_dlc`: invalid type: null, expected u32", false},
      {"wrong type", R"({"instanceId":"2","downloadUrl":"u"})", false,
       "invalid args `instanceId` for command `install_instance_dlc`: invalid type: string \"2\", expected u32",
       false},
      {"optional key of the wrong type", R"({"instanceId":2,"downloadUrl":"u","updateExisting":"yes"})", false,
       "invalid args `updateExisting` for command `install_instance_dlc`: invalid type: string \"yes\", expected "
       "a boolean", false},
      {"first failure in list order wins", R"({"downloadUrl":5})", false,
       "invalid args `instanceId` for command `install_instance_dlc`: command install_instance_dlc missing required "
       "key instanceId", false},
      {"bytes payload fails at the first key", "\x01\x02", true,
       "invalid args `instanceId` for command `install_instance_dlc`: command install_instance_dlc expected a value "
       "for key instanceId but the IPC call used a bytes payload", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    CommandTable table;
    // The handler echoes every record field in one array, turning an absent sha256 into "none"
    // just as opt does in echo_table.
    ASSERT_TRUE(table.set("install_instance_dlc",
                          with_record<InstallArgs>([&runs](const AppHandle&, InstallArgs a) -> CommandResult {
                            ++runs;
                            nlohmann::ordered_json sha = a.sha256 ? nlohmann::ordered_json(*a.sha256) : "none";
                            return nlohmann::ordered_json::array({a.instance_id, a.url, sha, a.update_existing});
                          })));
    AppHandle app;
    // Bytes cases skip JSON parsing so that the raw bytes reach from_bytes unchanged.
    CommandArgs args = c.bytes ? CommandArgs::from_bytes(std::string(c.args)) : args_of(c.args);
    auto r = run_command(*table.find("install_instance_dlc"), app,
                         CommandCall{"install_instance_dlc", std::move(args), nullptr});
    ASSERT_EQ(r.has_value(), c.ok) << (r ? *r : r.error());
    EXPECT_EQ(r ? *r : r.error(), c.answer);
    EXPECT_EQ(runs, c.ok ? 1 : 0) << "the handler runs only after every argument decoded";
  }
}

}  // namespace
}  // namespace quenvar
