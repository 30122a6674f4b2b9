/*
 * Tests login_microsoft and cancel_microsoft_login end to end against FakeSignInServices, a fake
 * server for the device-code sign-in steps, with a RecordingBrowser, fake clocks and a real config
 * file in a sandbox. The MicrosoftLogin fixture builds MicrosoftLoginServices from its members on
 * each call, so a test can change the client id, clock or endpoints before it starts. Events,
 * standard output and standard error are kept in Recorded under its mutex, since a sign-in may run
 * on another thread. A HeldClock parks a sign-in in its first poll sleep, which lets a test start
 * a second sign-in or a cancel while one runs, and the shared MicrosoftLoginSlot decides which one
 * wins. Tests check answers, stored accounts, and that no token, device code or client id appears
 * in any output.
 */
#include "src/accounts/microsoft_login.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/fakes/held_clock.h"
#include "tests/fakes/instant_clock.h"
#include "tests/fakes/sign_in_services_fake.h"
#include "tests/fakes/test_http_client.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

using vornic::fakes::config_text;
using vornic::fakes::LauncherSandbox;
using vornic::fakes::FakeResponse;
using Fake = vornic::fakes::FakeSignInServices;

// These are the exact texts the page receives for a missing client id, a busy slot, a cancel and
// an unapproved application; errors are compared with them verbatim.
constexpr std::string_view kNoClientId =
    "未配置 Microsoft OAuth Client ID。请在 .env 或环境变量中设置 MICROSOFT_AUTH_CLIENT_ID 后重启启动器。";
constexpr std::string_view kBusy = "已有 Microsoft 登录流程正在进行，请先取消或等待完成";
constexpr std::string_view kCancelled = "Microsoft 正版登录已取消";
constexpr std::string_view kAppRegistration =
    "Microsoft 正版登录失败：当前 Azure 应用尚未通过 Minecraft Java Edition Game Service API 审核/白名单，"
    "Minecraft Services 拒绝了 login_with_xbox 请求。请先按 https://aka.ms/AppRegInfo 提交应用审核，"
    "审核通过后再使用这个 Client ID。";

// A configuration document holding these accounts (a JSON array text).
std::string config_with_accounts(std::string_view accounts) {
  std::string text = config_text();
  // 13 is the length of "accounts":[]; config_text() must contain it, or replace throws
  // std::out_of_range on npos.
  text.replace(text.find(R"("accounts":[])"), 13, "\"accounts\":" + std::string(accounts));
  return text;
}

// Records the addresses it is asked to open; fails when told to.
class RecordingBrowser final : public BrowserOpener {
 public:
  // The address is recorded before the failure check, so a failed open is still listed; the mutex
  // is needed because the sign-in may call from another thread.
  TextResult<void> open(std::string_view address) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(address);
    if (failure_) return text_error(*failure_);
    return {};
  }
  void fail_with(std::string text) { failure_ = std::move(text); }
  // Returns a copy taken under the lock.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};

struct Recorded {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::vector<std::string> log;     // standard output
  std::vector<std::string> errors;  // standard error
  // Used to search everything the sign-in showed or logged for secrets.
  std::string all_text() {
    std::lock_guard lock(mutex);
    std::string out;
    for (const auto& [name, payload] : events) out += name + payload.dump() + "\n";
    for (const auto& line : log) out += line + "\n";
    for (const auto& line : errors) out += line + "\n";
    return out;
  }
};

class MicrosoftLogin : public ::testing::Test {
 protected:
  // The lambdas capture this, so the services must not outlive the fixture; the client id is read
  // through a function at each call, so changing client_id_ after building still takes effect.
  MicrosoftLoginServices services(const vornic::platform::Clock& clock) {
    MicrosoftLoginServices s{&vornic::fakes::test_http_client(),
                             fake_.endpoints(),
                             clock,
                             browser_,
                             [this] { return client_id_; },
                             slot_,
                             config_,
                             [this](std::string_view line) {
                               std::lock_guard lock(recorded_.mutex);
                               recorded_.log.emplace_back(line);
                             },
                             [this](std::string_view line) {
                               std::lock_guard lock(recorded_.mutex);
                               recorded_.errors.emplace_back(line);
                             }};
    return s;
  }
  EventEmitter emitter() {
    return [this](std::string_view name, const nlohmann::ordered_json& payload) {
      std::lock_guard lock(recorded_.mutex);
      recorded_.events.emplace_back(std::string(name), payload);
    };
  }
  CommandResult login() { return login_microsoft(services(clock_), emitter()); }
  // A sign-in held in its first poll sleep until the test releases or cancels it.
  std::future<CommandResult> start_held_login(vornic::fakes::HeldClock& held) {
    // Kept in a shared_ptr copied into the task, so the services outlive this function while the
    // sign-in runs.
    auto s = std::make_shared<MicrosoftLoginServices>(services(held));
    auto running = std::async(std::launch::async, [this, s] { return login_microsoft(*s, emitter()); });
    // Returns only once the sign-in sleeps before its first poll, by which time it holds the slot,
    // so a following login() is refused as busy.
    held.wait_for_sleep(1);
    return running;
  }
  nlohmann::json stored() const { return nlohmann::json::parse(LauncherSandbox::read(sandbox_.config_file())); }

  // sandbox_ is declared before config_ because config_'s initializer reads sandbox_.root().
  LauncherSandbox sandbox_;
  ConfigStore config_{sandbox_.root()};
  Fake fake_;
  RecordingBrowser browser_;
  // What the slot runs at each point of a sign-in's end (MicrosoftLoginSlot's test seam).
  std::function<void()> at_slot_end_point_;
  // With no hook set, each end point does nothing.
  MicrosoftLoginSlot slot_{[this] {
    if (at_slot_end_point_) at_slot_end_point_();
  }};
  Recorded recorded_;
  // The default client id; its text is also searched for as a secret.
  std::optional<std::string> client_id_ = "client-id-00000000-1111";
  vornic::fakes::InstantClock clock_;
};

TEST_F(MicrosoftLogin, SignsInShowsTheCodeStoresAndSelectsTheAccount) {
  LauncherSandbox::write(sandbox_.config_file(),
                         config_with_accounts(R"([{"id":"5","username":"Steve_01","account_type":"offline"}])"));
  // The file holds an offline account with the same name; the official account is appended after
  // it and selected.
  auto r = login();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nlohmann::ordered_json::parse(R"({"success":true,"username":"Steve_01","account_type":"official",
      "account_id":"01234567-89Ab-CdEf-0123-456789aBcDeF","uuid":"01234567-89Ab-CdEf-0123-456789aBcDeF",
      "message":"欢迎，Steve_01！"})"));

  auto doc = stored();
  ASSERT_EQ(doc["accounts"].size(), 2u);
  EXPECT_EQ(doc["accounts"][0]["account_type"], "offline") << "an offline account of the same name stays";
  EXPECT_EQ(doc["accounts"][1], nlohmann::json::parse(R"({"id":"01234567-89Ab-CdEf-0123-456789aBcDeF",
      "username":"Steve_01","avatar":null,"account_type":"official","uuid":"01234567-89Ab-CdEf-0123-456789aBcDeF",
      "access_token":"game-access-token-9e8f7a6b"})"));
  EXPECT_EQ(doc["selected_account"],
            nlohmann::json::parse(R"({"id":"01234567-89Ab-CdEf-0123-456789aBcDeF","type":"official"})"));

  ASSERT_EQ(recorded_.events.size(), 1u);
  EXPECT_EQ(recorded_.events[0].first, "microsoft-auth-device-code");
  EXPECT_EQ(recorded_.events[0].second.dump(),
            R"({"user_code":"ABCD-EFGH","verification_url":"https://verify.example.invalid/devicelogin",)"
            R"("message":"请访问 https://verify.example.invalid/devicelogin 并输入代码 ABCD-EFGH"})");
  EXPECT_EQ(browser_.opened(), std::vector<std::string>{"https://verify.example.invalid/devicelogin"});
  // InstantClock records sleeps without waiting: exactly one sleep of five seconds happened.
  EXPECT_EQ(clock_.sleeps(), std::vector<vornic::platform::Clock::duration>{std::chrono::seconds(5)});

  std::string seen = recorded_.all_text() + r->dump();
  // The joined output and the answer must contain none of the tokens, the device code or the
  // client id.
  for (std::string_view secret : {Fake::kGameToken, Fake::kDeviceCode, Fake::kMicrosoftToken,
                                  std::string_view("client-id-00000000-1111")}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  }
}

TEST_F(MicrosoftLogin, RefreshesTheOfficialRecordWithTheProfilesUuidInPlace) {
  // The record old-id is official and carries the profile's uuid, so it is updated in place: its
  // id is kept, the name and token replaced and the avatar reset to null. The offline record whose
  // id equals the uuid is not matched, and the selection moves to old-id.
  std::string accounts = R"([
    {"id":"first","username":"X","account_type":"offline"},
    {"id":"old-id","username":"OldName","avatar":"face.png","account_type":"official",
     "uuid":"01234567-89Ab-CdEf-0123-456789aBcDeF","access_token":"stale-token-123456"},
    {"id":"01234567-89Ab-CdEf-0123-456789aBcDeF","username":"Steve_01","account_type":"offline"},
    {"id":"last","username":"Y","account_type":"official","uuid":"other"}])";
  LauncherSandbox::write(sandbox_.config_file(), config_with_accounts(accounts));

  auto r = login();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["account_id"], "old-id");
  auto doc = stored();
  ASSERT_EQ(doc["accounts"].size(), 4u);
  EXPECT_EQ(doc["accounts"][1], nlohmann::json::parse(R"({"id":"old-id","username":"Steve_01","avatar":null,
      "account_type":"official","uuid":"01234567-89Ab-CdEf-0123-456789aBcDeF",
      "access_token":"game-access-token-9e8f7a6b"})"));
  EXPECT_EQ(doc["accounts"][2]["account_type"], "offline") << "only official records are refreshed";
  EXPECT_EQ(doc["accounts"][3]["id"], "last");
  EXPECT_EQ(doc["selected_account"]["id"], "old-id");
}

TEST_F(MicrosoftLogin, FailuresBecomeThePagesTexts) {
  struct Case {
    std::string_view name;
    std::string_view path;
    FakeResponse answer;
    std::string expected;
  };
  // Each case makes one fake endpoint answer with an error. Known OAuth and XSTS errors become
  // readable reasons after a common prefix; a 403 from the login step that names the registration,
  // by its message or by its link, becomes the full unapproved-application text; a body that is
  // not JSON, or a profile with no name, becomes a network error carrying the parser's message.
  const Case cases[] = {
      {"code expired", Fake::kTokenPath, Fake::oauth_error("expired_token"),
       "Microsoft 正版登录失败: Device code expired"},
      {"declined", Fake::kTokenPath, Fake::oauth_error("authorization_declined"),
       "Microsoft 正版登录失败: User cancelled authentication"},
      {"no game", Fake::kXstsPath, Fake::xsts_error(2148916233),
       "Microsoft 正版登录失败: This Microsoft account doesn't own Minecraft"},
      {"unapproved application", Fake::kLoginPath,
       FakeResponse(403, R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration"})"),
       std::string(kAppRegistration)},
      {"unapproved application, by the link", Fake::kLoginPath,
       FakeResponse(403, R"({"errorMessage":"see https://aka.ms/AppRegInfo for more information"})"),
       std::string(kAppRegistration)},
      {"gateway page while polling", Fake::kTokenPath, FakeResponse(502, "<html>Bad Gateway</html>"),
       "Microsoft 正版登录失败: Network error: expected value at line 1 column 1"},
      {"profile without a name", Fake::kProfilePath, FakeResponse(200, R"({"id":"abc"})"),
       "Microsoft 正版登录失败: Network error: missing field `name` at line 1 column 12"},
  };
  const std::string text = config_with_accounts(
      R"([{"id":"keep","username":"K","account_type":"official","access_token":"tok-keep-123456"}])");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake and a rewritten file per case; each failure must leave the existing official
    // account and its token as they were.
    Fake fake;
    fake.answer(c.path, c.answer);
    LauncherSandbox::write(sandbox_.config_file(), text);
    MicrosoftLoginServices s = services(clock_);
    // Only the endpoints are replaced, so the fixture's browser, clock and slot are reused.
    s.endpoints = fake.endpoints();
    auto r = login_microsoft(s, emitter());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expected);
    auto doc = stored();
    ASSERT_EQ(doc["accounts"].size(), 1u);
    EXPECT_EQ(doc["accounts"][0]["access_token"], "tok-keep-123456");
  }
}

TEST_F(MicrosoftLogin, BrowserThatCannotOpenOnlyLeavesALogLine) {
  // A browser that cannot open does not fail the sign-in: the answer succeeds, the code event is
  // still sent, and the failure is only logged.
  browser_.fail_with("打开网页失败: no handler");
  auto r = login();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(recorded_.events.size(), 1u) << "the page still shows the code";
  EXPECT_EQ(recorded_.errors,
            std::vector<std::string>{"[MICROSOFT_AUTH] 自动打开验证网页失败: 打开网页失败: no handler"})
      << "on standard error";
  ASSERT_FALSE(recorded_.log.empty());
  EXPECT_EQ(recorded_.log.front(), "开始 Microsoft 正版登录") << "on standard output";
}

TEST_F(MicrosoftLogin, WithoutAClientIdNothingStartsEvenWhileBusy) {
  client_id_.reset();
  auto r = login();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNoClientId);
  // With no client id no request reaches the server.
  EXPECT_EQ(fake_.server().requests().size(), 0u);

  vornic::fakes::HeldClock held;
  client_id_ = "client-id-00000000-1111";
  auto running = start_held_login(held);
  // The id is removed after the first sign-in has started; because it is read per call, the second
  // call finds none.
  client_id_.reset();
  auto second = login();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kNoClientId) << "the client id is checked before the busy slot";
  // Cancelling ends the held sign-in so the test can join it.
  EXPECT_EQ(cancel_microsoft_login(slot_), true);
  EXPECT_EQ(running.get().error(), kCancelled);
}

TEST_F(MicrosoftLogin, SecondSignInWhileOneRunsIsRefused) {
  vornic::fakes::HeldClock held;
  auto running = start_held_login(held);
  auto second = login();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kBusy);
  // The refused call sent no device-code request of its own.
  EXPECT_EQ(fake_.server().request_count(Fake::kDeviceCodePath), 1u);

  // Releasing the sleep lets the first sign-in finish and free the slot.
  held.release_sleep();
  auto first = running.get();
  ASSERT_TRUE(first) << first.error();
  auto again = login();
  EXPECT_TRUE(again) << "the slot is free once the first one ended";
}

TEST_F(MicrosoftLogin, CancelStopsTheSignInAtAnyWait) {
  EXPECT_EQ(cancel_microsoft_login(slot_), false) << "nothing is running";

  // In the poll sleep.
  {
    vornic::fakes::HeldClock held;
    auto running = start_held_login(held);
    EXPECT_EQ(cancel_microsoft_login(slot_), true);
    auto r = running.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kCancelled);
    // Cancelled in its sleep, the sign-in never polled the token endpoint.
    EXPECT_EQ(fake_.server().request_count(Fake::kTokenPath), 0u);
  }
  // In a request that never gets its answer.
  {
    FakeResponse never(200, "{}");
    never.stall_at = 0;
    fake_.answer(Fake::kDeviceCodePath, never);
    auto running = std::async(std::launch::async, [this] { return login(); });
    // Waiting until the request is in flight makes the cancel land on a pending request rather
    // than a sleep.
    ASSERT_TRUE(fake_.server().wait_until_in_flight(1));
    EXPECT_EQ(cancel_microsoft_login(slot_), true);
    auto r = running.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kCancelled);
  }
  // Neither cancelled sign-in created the config file.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.config_file())) << "a cancelled sign-in stores nothing";
}

// A cancel placed at each point of a sign-in's end where one could come between what the
// sign-in reads and what it decides (the slot offers them, on each side of its lock), and after
// the command answered: exactly one of the two wins. A cancel that answers true fails the
// sign-in and nothing is stored; one that answers false leaves the sign-in's result and its
// account. The points are counted, not named, so a decision taken in two steps is caught
// wherever its steps fall among them.
class MicrosoftLoginCancelRaces : public MicrosoftLogin {};

TEST_F(MicrosoftLoginCancelRaces, ACancelAtEachPointOfTheEndEitherStopsTheSignInOrAnswersFalse) {
  int points = 0;
  at_slot_end_point_ = [&] { ++points; };
  // This first run only counts the end points, with no cancel placed.
  ASSERT_TRUE(login_microsoft(services(clock_), emitter()));
  ASSERT_GE(points, 2) << "a point before the decision and one after it";
  // Removing the file lets the cancelled branch check that nothing was stored.
  std::filesystem::remove(sandbox_.config_file());

  // Point `points` is after the command answered.
  for (int at = 0; at <= points; ++at) {
    SCOPED_TRACE(fmt::format("cancel at point {} of {}", at, points));
    int reached = 0;
    std::optional<bool> told_to_stop;
    at_slot_end_point_ = [&] {
      if (reached++ != at) return;
      // From another thread, as the page's cancel comes; it never waits for the sign-in.
      told_to_stop =
          std::async(std::launch::async, [this] { return cancel_microsoft_login(slot_).value() == true; }).get();
    };
    auto r = login_microsoft(services(clock_), emitter());
    // At at == points no hook fires a cancel; it is placed here, after the command returned.
    if (at == points) told_to_stop = cancel_microsoft_login(slot_).value() == true;
    ASSERT_TRUE(told_to_stop) << "the cancel was placed";
    // The first point comes once the sign-in has its profile: a cancel there still wins. After
    // the answer, the sign-in has been decided.
    if (at == 0) EXPECT_TRUE(*told_to_stop);
    if (at == points) EXPECT_FALSE(*told_to_stop);
    if (*told_to_stop) {
      ASSERT_FALSE(r) << "the cancel answered that it stopped the sign-in: " << r->dump();
      EXPECT_EQ(r.error(), kCancelled);
      EXPECT_FALSE(std::filesystem::exists(sandbox_.config_file())) << "a cancelled sign-in stores nothing";
    } else {
      ASSERT_TRUE(r) << "the cancel answered that nothing was running: " << r.error();
      EXPECT_EQ((*r)["account_id"], Fake::kProfileUuid);
      auto doc = stored();
      ASSERT_EQ(doc["accounts"].size(), 1u);
      EXPECT_EQ(doc["accounts"][0]["access_token"], Fake::kGameToken);
      EXPECT_EQ(doc["selected_account"]["id"], Fake::kProfileUuid);
    }
    // After either outcome the slot must be free.
    EXPECT_EQ(cancel_microsoft_login(slot_), false) << "the slot is free again";
    std::filesystem::remove(sandbox_.config_file());
  }
  // Cleared because the hook captured this test's locals by reference, and a later call would
  // reach them after they are gone.
  at_slot_end_point_ = nullptr;
}

TEST_F(MicrosoftLogin, NewSignInRightAfterACancelKeepsItsSlot) {
  vornic::fakes::HeldClock first_clock, second_clock;
  auto first = start_held_login(first_clock);
  ASSERT_EQ(cancel_microsoft_login(slot_), true);
  // The new sign-in may start before the cancelled one has returned.
  auto second = start_held_login(second_clock);
  EXPECT_EQ(first.get().error(), kCancelled);

  auto third = login();
  ASSERT_FALSE(third);
  // A third call is still refused, showing the second sign-in's handle survived.
  EXPECT_EQ(third.error(), kBusy) << "the cancelled sign-in's end left the new one's handle in place";
  EXPECT_EQ(cancel_microsoft_login(slot_), true);
  EXPECT_EQ(second.get().error(), kCancelled);
}

}  // namespace
}  // namespace quenvar
