/*
 * Tests reading and writing of the launcher's configuration document. parse_app_config_text either
 * yields an AppConfig or refuses the text with a message whose prefix and " at line " position are
 * checked. The tests also cover the defaults filled for absent keys, the lenient
 * selected_modpack_id, both forms of the account kind, and decoding a command argument without a
 * position. They also check the stored-Java path mapped to empty, the pretty writer's round trip,
 * and redaction of secrets together with their restoration on save. The doc helper and the k*
 * pieces build the smallest accepted document, which each case then varies.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/bridge/command_args.h"
#include "src/config/app_config.h"
#include "src/config/secrets.h"
#include "tests/src/config/config_test_env.h"
#include "vornic-core/json.h"

namespace quenvar {
namespace {

using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;

// kLauncher has exactly the four required launcher booleans, kJava the three required java fields
// and kAccount a selected account with only its type. doc joins them into the document of the
// "every optional key missing" case.
constexpr std::string_view kLauncher =
    R"("launcher":{"auto_check_update":true,"show_announcements_on_startup":false,"dark_mode":true,"animations_enabled":true})";
constexpr std::string_view kJava = R"("java":{"jvm_path":"j","max_memory_mb":1024,"java_args":"-x"})";
constexpr std::string_view kAccount = R"("selected_account":{"type":"official"})";

// Pieces are joined in a fixed order, and rest is pasted just before the closing brace, so a
// non-empty rest must begin with a comma. For example, doc(kLauncher, kJava, ",\"skin\":1") ends
// in "\"selected_account\":{\"type\":\"official\"},\"skin\":1}".
std::string doc(std::string_view launcher, std::string_view java, std::string_view rest) {
  return "{" + std::string(launcher) + "," + std::string(java) + R"(,"accounts":[],"instances":[],)" +
         std::string(kAccount) + std::string(rest) + "}";
}

// Boundaries checked here: 4294967295 is accepted and 4294967296 refused for u32 fields, a leading
// byte-order mark is not skipped, anything after the document is refused, and unknown keys are
// skipped however deeply nested.
TEST(AppConfigReader, ReadsOrRefusesDocuments) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view error_prefix;  // empty: accepted
  } cases[] = {
      {"empty object", "{}", "missing field `launcher` at line 1"},
      {"launcher present, java missing", "{" + std::string(kLauncher) + "}", "missing field `java`"},
      {"every optional key missing", doc(kLauncher, kJava, ""), ""},
      {"required boolean missing",
       doc(R"("launcher":{"auto_check_update":true,"dark_mode":true,"animations_enabled":true})", kJava, ""),
       "missing field `show_announcements_on_startup`"},
      {"memory missing", doc(kLauncher, R"("java":{"jvm_path":"j","java_args":""})", ""),
       "missing field `max_memory_mb`"},
      {"memory as float", doc(kLauncher, R"("java":{"jvm_path":"j","max_memory_mb":4096.0,"java_args":""})", ""),
       "invalid type: floating point `4096"},
      {"memory past u32", doc(kLauncher, R"("java":{"jvm_path":"j","max_memory_mb":4294967296,"java_args":""})", ""),
       "invalid value: integer `4294967296`, expected u32"},
      {"selected instance at u32 max", doc(kLauncher, kJava, R"(,"selected_instance_id":4294967295)"), ""},
      {"selected instance past u32", doc(kLauncher, kJava, R"(,"selected_instance_id":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"selected instance as text", doc(kLauncher, kJava, R"(,"selected_instance_id":"1")"), "invalid type: string"},
      {"selected group as fraction", doc(kLauncher, kJava, R"(,"selected_modpack_id":1.5)"),
       "data did not match any variant of untagged enum StringIdValue"},
      {"selected group as boolean", doc(kLauncher, kJava, R"(,"selected_modpack_id":true)"),
       "data did not match any variant of untagged enum StringIdValue"},
      {"account kind with capital", R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,"animations_enabled":true},)" +
           std::string(kJava) + R"(,"accounts":[],"instances":[],"selected_account":{"type":"Offline"}})",
       "unknown variant `Offline`, expected one of `official`, `offline`, `thirdparty`"},
      {"selected account without type", R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,"animations_enabled":true},)" +
           std::string(kJava) + R"(,"accounts":[],"instances":[],"selected_account":{}})",
       "missing field `type`"},
      {"repeated key", doc(kLauncher, kJava, R"(,"skin":1,"selected_modpack_id":"a","selected_modpack_id":"b")"),
       "duplicate field `selected_modpack_id`"},
      {"byte-order mark", "\xEF\xBB\xBF" + doc(kLauncher, kJava, ""), "expected value"},
      {"text after the document", doc(kLauncher, kJava, "") + " x", "trailing characters"},
      {"empty array", "[]", "invalid length 1, expected struct AppConfig with 9 elements"},
      {"unknown nested keys skipped", doc(kLauncher, kJava, R"(,"future":{"a":[1,{"b":null}]})"), ""},
  };
  // A refused case must match its prefix and also carry a position. That holds for reading from
  // text; the value reader tested below gives none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The float case checks only "floating point `4096", so the message is matched however the
    // number is printed after that.
    auto config = parse_app_config_text(c.text);
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(config.has_value()) << config.error();
    } else {
      ASSERT_FALSE(config.has_value());
      EXPECT_TRUE(config.error().starts_with(c.error_prefix)) << config.error();
      // Searched for anywhere in the message, because the position follows the reader's text,
      // which differs from case to case.
      EXPECT_NE(config.error().find(" at line "), std::string::npos) << config.error();
    }
  }
}

// Only the required keys are given, so every other field must come from its default.
TEST(AppConfigReader, FillsEveryDefaultOfAbsentKeys) {
  LauncherSandbox sandbox;
  // The paths built by launcher_paths_under become config->paths, so each expected path below is
  // the sandbox root joined with a fixed name.
  auto config = parse_app_config_text(doc(kLauncher, kJava, ""), false, launcher_paths_under(sandbox.root()));
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->paths.root_dir, sandbox.root().string());
  EXPECT_EQ(config->paths.modpacks_dir, (sandbox.root() / ".modpacks").string());
  EXPECT_EQ(config->paths.user_data_dir, (sandbox.root() / "user-data").string());
  EXPECT_EQ(config->paths.config_file, (sandbox.root() / "config.json").string());
  EXPECT_TRUE(config->modpacks.empty());
  EXPECT_FALSE(config->selected_instance_id.has_value());
  EXPECT_EQ(config->selected_modpack_id, "");
  EXPECT_EQ(config->launcher.skin, "");  // a new document says "default"; a file without it, empty
  EXPECT_TRUE(config->launcher.test_codes.empty());
  // An absent update strategy reads as "balanced", not as an empty string.
  EXPECT_EQ(config->launcher.modpack_update_strategy, "balanced");
  EXPECT_EQ(config->launcher.curseforge_api_key, "");
  EXPECT_FALSE(config->java.auto_memory);
  EXPECT_FALSE(config->selected_account.id.has_value());
}

// selected_modpack_id takes null, numbers and text, and always reads and writes it as text. Null
// becomes "", 12 becomes "12", and " x" keeps its leading blank.
TEST(AppConfigReader, SelectedGroupIdIsLenientAndWrittenAsText) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string_view value;
    std::string_view expected;
  } cases[] = {{"null", "null", ""}, {"number", "12", "12"}, {"negative", "-3", "-3"}, {"text", "\" x\"", " x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = parse_app_config_text(doc(kLauncher, kJava, ",\"selected_modpack_id\":" + std::string(c.value)));
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->selected_modpack_id, c.expected);
    // The writer emits the text form, so a number read from an old file is saved as a string.
    EXPECT_EQ(to_json_value(*config)["selected_modpack_id"], std::string(c.expected));
  }
}

// A bare {"thirdparty":null} as selected_account is refused, while the same object as the value of
// "type" is read as a kind.
TEST(AppConfigReader, AccountKindOneKeyObjectForm) {
  LauncherSandbox sandbox;
  std::string text = R"({"launcher":{"auto_check_update":true,"show_announcements_on_startup":true,"dark_mode":true,"animations_enabled":true},)" +
                     std::string(kJava) + R"(,"accounts":[],"instances":[],"selected_account":{"thirdparty":null}})";
  // The object form is a whole SelectedAccount here, not a kind: refused for the missing type.
  EXPECT_FALSE(parse_app_config_text(text).has_value());
  // The kind accepts a one-key object naming the variant with a null value, besides the plain
  // string.
  auto kind = json::decode<SelectedAccount>(*json::parse(R"({"type":{"thirdparty":null}})"));
  ASSERT_TRUE(kind.has_value()) << kind.error().message;
  EXPECT_EQ(kind->type, AccountKind::Thirdparty);
  // Written back, the kind is the plain lowercase string, with "id" put out before "type".
  EXPECT_EQ(to_json_value(*kind).dump(), R"({"id":null,"type":"thirdparty"})");
}

// The page's `config` argument is decoded from the value the call already parsed, so its errors
// carry no position.
TEST(AppConfigReader, ValueReaderReportsWithoutPosition) {
  LauncherSandbox sandbox;
  auto args = json::parse(R"({"config":{"launcher":{}}})");
  ASSERT_TRUE(args.has_value());
  // The missing field is auto_check_update because launcher is empty, and decode_arg prefixes the
  // argument and command names to the message.
  auto config = decode_arg<AppConfig>("save_config_command", CommandArgs::from_json(*args), "config");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(),
            "invalid args `config` for command `save_config_command`: missing field `auto_check_update`");
}

// Only the exact old default path reads as empty, which means the Java the launcher finds; the
// jdk-21 path of the same shape is kept as stored.
TEST(AppConfigReader, TheOldWindowsJavaDefaultReadsAsTheJavaTheLauncherFinds) {
  LauncherSandbox sandbox;
  struct Case {
    std::string_view name;
    std::string_view stored;
    std::string_view read;
  } cases[] = {
      {"old default", "C:/Program Files/Java/jdk-17/bin/javaw.exe", ""},
      {"a path the user chose", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java"},
      {"a Windows path that is not the old default", "C:/Program Files/Java/jdk-21/bin/javaw.exe",
       "C:/Program Files/Java/jdk-21/bin/javaw.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string java = R"("java":{"jvm_path":")" + std::string(c.stored) + R"(","max_memory_mb":1024,"java_args":""})";
    auto config = parse_app_config_text(doc(kLauncher, java, ""));
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->java.jvm_path, c.read);
  }
  // A fresh default document also leaves the Java path empty, so reading the old default and
  // starting anew agree.
  EXPECT_EQ(default_app_config().java.jvm_path, "");
}

// The pretty writer indents by two spaces, puts paths first, writes non-ASCII text unescaped and
// writes null for an absent selected instance.
TEST(AppConfigWriter, PrettyDefaultDocument) {
  LauncherSandbox sandbox;
  AppConfig config = default_app_config();
  config.launcher.skin = "默认";
  std::string text = json::dump_pretty(to_json_value(config));
  EXPECT_TRUE(text.starts_with("{\n  \"paths\": {\n    \"root_dir\": ")) << text;
  EXPECT_NE(text.find("\"accounts\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"test_codes\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"skin\": \"默认\""), std::string::npos);
  EXPECT_NE(text.find("\"selected_instance_id\": null"), std::string::npos);
  EXPECT_NE(text.find("\"jvm_path\": \"\","), std::string::npos) << "the Java the launcher finds";
  // Parsing the written text and writing it again must give the same text byte for byte, so the
  // writer and reader agree on every default field.
  auto again = parse_app_config_text(text);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(json::dump_pretty(to_json_value(*again)), text);
}

TEST(Secrets, ResultsAreRedactedAndSavesKeepStoredValues) {
  LauncherSandbox sandbox;
  AppConfig stored = default_app_config();
  stored.accounts = {Account{"a", "Alex", {}, "official", "u", "token-a"},
                     Account{"b", "Bo", {}, "official", "u", "token-b"}};
  stored.launcher.curseforge_api_key = "cf-key";

  // redact_secrets works on a copy and leaves stored untouched. Stored is compared against again
  // when the secrets are restored below.
  AppConfig shown = redact_secrets(stored);
  EXPECT_EQ(shown.accounts[0].access_token, std::string(kRedactedSecret));
  EXPECT_EQ(shown.launcher.curseforge_api_key, kRedactedSecret);
  std::string answer = to_json_value(shown).dump();
  EXPECT_EQ(answer.find("token-a"), std::string::npos);
  EXPECT_EQ(answer.find("cf-key"), std::string::npos);

  // incoming stands for what the page sends back: the redacted values plus its own edits.
  AppConfig incoming = shown;
  incoming.accounts[1].access_token = "fresh";  // a real new value wins
  // Account c has no stored counterpart, so its placeholder has nothing to be replaced with.
  incoming.accounts.push_back(Account{"c", "Cy", {}, "offline", {}, std::string(kRedactedSecret)});
  // Placeholders with a stored counterpart get the stored value back, and a real value sent by the
  // page stays.
  keep_stored_secrets(incoming, stored);
  EXPECT_EQ(incoming.accounts[0].access_token, "token-a");
  EXPECT_EQ(incoming.accounts[1].access_token, "fresh");
  EXPECT_FALSE(incoming.accounts[2].access_token.has_value());  // the placeholder is never stored
  EXPECT_EQ(incoming.launcher.curseforge_api_key, "cf-key");
}

}  // namespace
}  // namespace quenvar
