/*
 * Tests the account commands login_offline, get_accounts and delete_account against a real
 * configuration file in a LauncherSandbox folder. Each test writes a starting document from
 * config_text() with its accounts list and selection swapped in by config_with_selected_account.
 * It then runs a command through a ConfigStore rooted in the sandbox and checks both the command's
 * JSON answer and the file on disk, read back by stored(). LogLines keeps every line a command
 * logs, so tests can require that tokens never reach the log and that expected messages do.
 */
#include "src/accounts/account_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/accounts/offline_identity.h"
#include "src/config/config_store.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;

// Keeps the lines a command logs; sink() captures this by pointer, so a LogLines must outlive
// every call given its sink.
struct LogLines {
  std::vector<std::string> lines;
  vornic::platform::LogSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  // Ends each line with a newline, so one substring search covers the whole log.
  std::string joined() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// The first two records share the name Alex but differ in type, and the third-party record has an
// empty token and no avatar or uuid keys at all, so lookup by name and type and the redaction of
// each token form can be told apart.
constexpr std::string_view kAccounts = R"([
  {"id":"u-1","username":"Alex","avatar":"a.png","account_type":"official","uuid":"u-1","access_token":"tok-secret-1"},
  {"id":"17","username":"Alex","avatar":null,"account_type":"offline","uuid":null,"access_token":null},
  {"id":"t-1","username":"Zed","account_type":"thirdparty","access_token":""}
])";

// By default the official account u-1 is the selected one.
std::string config_with_selected_account(std::string_view accounts = kAccounts,
                                         std::string_view selected = R"({"id":"u-1","type":"official"})") {
  std::string text = config_text();
  // 13 is the length of "accounts":[] (10 + 1 + 2); config_text() must contain that exact empty
  // list, since a find that returns npos makes replace throw std::out_of_range.
  text.replace(text.find(R"("accounts":[])"), 13, "\"accounts\":" + std::string(accounts));
  // 37 is the length of "selected_account":{"type":"offline"} (18 for the quoted key, 1 for the
  // colon, 18 for the object).
  text.replace(text.find(R"("selected_account":{"type":"offline"})"), 37,
               "\"selected_account\":" + std::string(selected));
  return text;
}

// Parses the file straight from disk, so checks see what was actually saved.
nlohmann::json stored(const LauncherSandbox& sandbox) {
  return nlohmann::json::parse(LauncherSandbox::read(sandbox.config_file()));
}

TEST(LoginOffline, FindsOrAppendsTheOfflineAccountByExactName) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LauncherSandbox::write(sandbox.config_file(), config_with_selected_account());
  LogLines log;

  // The official account named Alex is not an offline one; the offline one with that name is.
  auto again = login_offline(store, "Alex", log.sink());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, nlohmann::ordered_json::parse(R"({"success":true,"username":"Alex","account_type":"offline",
      "account_id":"17","message":"欢迎，Alex！"})"));
  EXPECT_EQ(stored(sandbox)["accounts"].size(), 3u);

  // A leading blank makes another name, stored as given.
  auto spaced = login_offline(store, " Alex", log.sink());
  ASSERT_TRUE(spaced) << spaced.error();
  auto accounts = stored(sandbox)["accounts"];
  ASSERT_EQ(accounts.size(), 4u);
  EXPECT_EQ(accounts[3]["username"], " Alex");
  // The new id is generated; the test only requires that it is non-empty and that the answer
  // reports the same one.
  EXPECT_EQ(accounts[3]["id"].get<std::string>(), (*spaced)["account_id"].get<std::string>());
  EXPECT_EQ(accounts[3]["account_type"], "offline");
  EXPECT_TRUE(accounts[3]["uuid"].is_null());
  EXPECT_TRUE(accounts[3]["access_token"].is_null());
  EXPECT_FALSE(accounts[3]["id"].get<std::string>().empty());
  EXPECT_EQ(accounts[0]["access_token"], "tok-secret-1") << "other accounts keep their tokens";
  // Adding an offline account does not touch selected_account, which still names u-1.
  EXPECT_EQ(stored(sandbox)["selected_account"]["id"], "u-1") << "the selection is left alone";

  // The second call finds the record the first appended, so the id repeats and the count stays 4
  // instead of growing.
  auto twice = login_offline(store, " Alex", log.sink());
  ASSERT_TRUE(twice);
  EXPECT_EQ((*twice)["account_id"], (*spaced)["account_id"]);
  EXPECT_EQ(stored(sandbox)["accounts"].size(), 4u);
  EXPECT_EQ(log.joined().find("tok-secret-1"), std::string::npos);
  // The name is logged as given, hence two blanks after the colon: one from the message, one
  // leading the name.
  EXPECT_NE(log.joined().find("开始离线登录，用户名:  Alex"), std::string::npos) << log.joined();
}

TEST(LoginOffline, BlankNamesAreRefusedBeforeAnythingIsRead) {
  // Every name here is blank, the multi-byte ones included, and each must be refused before the
  // store is used at all.
  for (std::string_view name : {"", "   ", "\t\n", "\xE3\x80\x80", "\xC2\xA0 "}) {
    SCOPED_TRACE(name);
    LauncherSandbox sandbox;
    ConfigStore store{sandbox.root()};
    LogLines log;
    auto r = login_offline(store, std::string(name), log.sink());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "用户名不能为空");
    // The sandbox starts with no config file; its absence shows the refusal came before any load
    // or save.
    EXPECT_FALSE(std::filesystem::exists(sandbox.config_file()));
  }
}

TEST(LoginOffline, StoresNamesTheLaunchWillRefuse) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LogLines log;
  // login_offline applies no length rule, so "ab" is saved even though offline_identity below
  // rejects it.
  ASSERT_TRUE(login_offline(store, "ab", log.sink()));
  EXPECT_EQ(stored(sandbox)["accounts"][0]["username"], "ab");
  auto identity = offline_identity("ab");
  ASSERT_FALSE(identity);
  EXPECT_EQ(identity.error(), "认证失败: Username must be between 3 and 16 characters");
  auto ok = offline_identity("abc");
  ASSERT_TRUE(ok);
  // A three-letter name passes and yields this exact uuid.
  EXPECT_EQ(ok->uuid, "e9da528b-32c5-5107-a3e5-fadb0c302dab");
}

TEST(GetAccounts, ListsEveryAccountWithTokensRedacted) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LauncherSandbox::write(sandbox.config_file(), config_with_selected_account());
  LogLines log;
  auto r = get_accounts(store, log.sink());
  ASSERT_TRUE(r) << r.error();
  // Every account comes back in file order with all six keys: a non-empty token becomes eight
  // asterisks, null and empty tokens pass through unchanged, and a missing avatar or uuid comes
  // back null.
  EXPECT_EQ(*r, nlohmann::ordered_json::parse(R"({"accounts":[
    {"id":"u-1","username":"Alex","avatar":"a.png","account_type":"official","uuid":"u-1","access_token":"********"},
    {"id":"17","username":"Alex","avatar":null,"account_type":"offline","uuid":null,"access_token":null},
    {"id":"t-1","username":"Zed","avatar":null,"account_type":"thirdparty","uuid":null,"access_token":""}]})"));
  // Redaction happens only in the answer.
  EXPECT_EQ(stored(sandbox)["accounts"][0]["access_token"], "tok-secret-1") << "the stored token is untouched";
  EXPECT_EQ(log.joined().find("tok-secret-1"), std::string::npos);
  EXPECT_NE(log.joined().find("账号: id=t-1, username=Zed, type=thirdparty"), std::string::npos);

  // A sandbox with no config file gives an empty list rather than an error.
  LauncherSandbox empty;
  ConfigStore empty_store{empty.root()};
  auto none = get_accounts(empty_store, log.sink());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->dump(), R"({"accounts":[]})");
}

TEST(DeleteAccount, RemovesEveryAccountWithTheIdAndLeavesTheSelection) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LauncherSandbox::write(
      sandbox.config_file(),
      config_with_selected_account(R"([{"id":"dup","username":"A","account_type":"offline"},
                              {"id":"keep","username":"B","account_type":"official","access_token":"tok-secret-2"},
                              {"id":"dup","username":"C","account_type":"offline"}])",
                           R"({"id":"dup","type":"offline"})"));
  // Both records with id dup are removed, not only the first, and the answer is JSON null.
  auto r = delete_account(store, "dup");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  auto doc = stored(sandbox);
  ASSERT_EQ(doc["accounts"].size(), 1u);
  EXPECT_EQ(doc["accounts"][0]["id"], "keep");
  EXPECT_EQ(doc["accounts"][0]["access_token"], "tok-secret-2");
  // The selection still names the removed id; delete_account does not clear or move it.
  EXPECT_EQ(doc["selected_account"]["id"], "dup");
}

TEST(DeleteAccount, UnknownIdChangesNothing) {
  LauncherSandbox sandbox;
  ConfigStore store{sandbox.root()};
  LauncherSandbox::write(sandbox.config_file(), config_with_selected_account());
  // Taking `before` after load means any later change to the file can only come from
  // delete_account.
  ASSERT_TRUE(store.load());  // the file as the loader writes it
  std::string before = LauncherSandbox::read(sandbox.config_file());
  // Matching is exact: a case difference, a leading blank and the empty id all miss u-1, and each
  // fails with the same not-found error.
  for (std::string_view id : {"nope", "U-1", " u-1", ""}) {
    SCOPED_TRACE(id);
    auto r = delete_account(store, std::string(id));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "账号不存在");
  }
  // A failed delete leaves the file byte for byte as it was.
  EXPECT_EQ(LauncherSandbox::read(sandbox.config_file()), before);
}

}  // namespace
}  // namespace quenvar
