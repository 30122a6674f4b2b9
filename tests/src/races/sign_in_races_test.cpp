// cancel_microsoft_login racing a sign-in that succeeds, through the launcher's own command
// table against the loopback sign-in services: whichever completes first decides, and exactly one
// of them wins.
#include <gtest/gtest.h>

#include "tests/fakes/sign_in_services_fake.h"
#include "tests/src/races/in_process_launcher.h"

namespace quenvar {
namespace {

using namespace vornic::fakes;
using Fake = FakeSignInServices;

constexpr const char* kCancelled = "Microsoft 正版登录已取消";

// The official accounts stored in the configuration.
std::vector<Account> official_accounts(InProcessLauncher& launcher) {
  auto config = launcher.config().load();
  EXPECT_TRUE(config) << config.error();
  std::vector<Account> out;
  if (!config) return out;
  for (const Account& a : config->accounts) {
    if (a.account_type == "official") out.push_back(a);
  }
  return out;
}

TEST(SignInRaces, CancelAndASuccessfulSignInWhicheverCompletesFirstDecides) {
  enum class Order { CancelFirst, SignInFirst, AtOnce };
  struct Case {
    std::string name;
    Order order;
  };
  const Case cases[] = {
      // The cancel comes while the sign-in waits for the profile, its last answer.
      {"cancel first", Order::CancelFirst},
      // The sign-in has answered the page before the cancel comes.
      {"sign-in first", Order::SignInFirst},
      // The last answer is let go and the cancel sent together.
      {"at once", Order::AtOnce},
  };
  ::setenv("MICROSOFT_AUTH_CLIENT_ID", "client-id-00000000-1111", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake services;
    auto profile = std::make_shared<vornic::fakes::ResponseHold>();
    InProcessLauncher launcher(services.endpoints());
    vornic::fakes::ReleaseAtEnd release{profile};
    if (c.order != Order::SignInFirst) services.server().hold_route(Fake::kProfilePath, profile);

    auto login = launcher.call("login_microsoft");
    Answer cancelled;
    if (c.order == Order::SignInFirst) {
      ASSERT_TRUE(launcher.timeline().wait_for([](const Happening& h) { return h.name == "answer:login_microsoft"; }));
      cancelled = launcher.run("cancel_microsoft_login");
    } else {
      ASSERT_TRUE(profile->wait_for_arrivals());
      if (c.order == Order::CancelFirst) {
        cancelled = launcher.run("cancel_microsoft_login");
        profile->release();
      } else {
        auto cancel = launcher.call("cancel_microsoft_login");
        profile->release();
        cancelled = cancel.get();
      }
    }
    Answer signed_in = login.get();
    ASSERT_TRUE(cancelled) << cancelled.error();

    const auto stored = official_accounts(launcher);
    const bool cancel_won = !signed_in && signed_in.error() == kCancelled;
    if (c.order == Order::CancelFirst) { EXPECT_TRUE(cancel_won) << (signed_in ? signed_in->dump() : signed_in.error()); }
    if (c.order == Order::SignInFirst) { EXPECT_FALSE(cancel_won); }
    // Exactly one wins: a cancel that answered true stopped the sign-in, one that answered false
    // came after the sign-in was decided.
    EXPECT_EQ(*cancelled, cancel_won) << (signed_in ? signed_in->dump() : signed_in.error());
    if (cancel_won) {
      EXPECT_TRUE(stored.empty()) << "a cancelled sign-in stores nothing";
      continue;
    }
    // The sign-in's result stands, and so does its account.
    ASSERT_TRUE(signed_in) << signed_in.error();
    EXPECT_EQ((*signed_in)["success"], true);
    EXPECT_EQ((*signed_in)["uuid"], std::string(Fake::kProfileUuid));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].uuid, std::string(Fake::kProfileUuid));
    EXPECT_EQ(stored[0].access_token, std::string(Fake::kGameToken));
    auto config = launcher.config().load();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->selected_account.id, stored[0].id);
  }
  ::unsetenv("MICROSOFT_AUTH_CLIENT_ID");
}

}  // namespace
}  // namespace quenvar
