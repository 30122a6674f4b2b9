#include "vornic-auth/microsoft.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakes/held_clock.h"
#include "tests/fakes/instant_clock.h"
#include "tests/fakes/sign_in_services_fake.h"
#include "tests/fakes/test_http_client.h"

namespace vornic::auth {
namespace {

using fakes::FakeResponse;
using fakes::FakeSignInServices;
using Fake = FakeSignInServices;
using namespace std::chrono_literals;

constexpr std::string_view kClientId = "client-id-00000000-1111";

struct CodeShown {
  int calls = 0;
  std::string user_code;
  std::string verification_uri;
  std::size_t token_requests_before = 0;
};

class MicrosoftSignIn : public ::testing::Test {
 protected:
  MicrosoftSignInConfig config(CodeShown* shown = nullptr) {
    MicrosoftSignInConfig c;
    c.client_id = std::string(kClientId);
    if (shown != nullptr) {
      c.device_code_callback = [this, shown](const std::string& code, const std::string& uri) {
        ++shown->calls;
        shown->user_code = code;
        shown->verification_uri = uri;
        shown->token_requests_before = fake_.server().request_count(Fake::kTokenPath);
      };
    }
    return c;
  }

  Result<SignedInProfile> sign_in(const platform::Clock& clock, const MicrosoftSignInConfig& c,
                                  std::stop_token stop = {}) {
    return authenticate_microsoft(c, {fakes::test_http_client(), endpoints_, clock}, stop);
  }
  Result<SignedInProfile> sign_in() { return sign_in(clock_, config()); }

  Fake fake_;
  core::ServiceEndpoints endpoints_ = fake_.endpoints();
  fakes::InstantClock clock_;
};

TEST_F(MicrosoftSignIn, WalksEveryServiceAndYieldsTheProfile) {
  fake_.script_token({Fake::pending(), Fake::pending(), Fake::token_granted()});
  CodeShown shown;

  auto profile = sign_in(clock_, config(&shown));

  ASSERT_TRUE(profile) << display_text(profile.error());
  EXPECT_EQ(profile->username, Fake::kProfileName);
  EXPECT_EQ(profile->uuid, Fake::kProfileUuid);
  EXPECT_EQ(profile->access_token, std::string(Fake::kGameToken));

  EXPECT_EQ(shown.calls, 1);
  EXPECT_EQ(shown.user_code, Fake::kUserCode);
  EXPECT_EQ(shown.verification_uri, Fake::kVerificationUri);
  EXPECT_EQ(shown.token_requests_before, 0u) << "the code is shown before the first poll";
  EXPECT_EQ(clock_.sleeps(), (std::vector<platform::Clock::duration>{5s, 5s, 5s}));

  std::vector<std::string> paths;
  for (const auto& r : fake_.server().requests()) paths.push_back(r.method + " " + r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "POST /consumers/oauth2/v2.0/devicecode", "POST /consumers/oauth2/v2.0/token",
                       "POST /consumers/oauth2/v2.0/token", "POST /consumers/oauth2/v2.0/token",
                       "POST /user/authenticate", "POST /xsts/authorize", "POST /authentication/login_with_xbox",
                       "GET /minecraft/profile"}));

  EXPECT_EQ(fake_.bodies(Fake::kDeviceCodePath).at(0),
            "client_id=client-id-00000000-1111&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(fake_.bodies(Fake::kTokenPath).at(0),
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=client-id-00000000-1111"
            "&device_code=device-code-5f2a9c0e7b");
  auto user = nlohmann::json::parse(fake_.bodies(Fake::kUserAuthPath).at(0));
  EXPECT_EQ(user, nlohmann::json::parse(R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com",
      "RpsTicket":"d=ms-access-token-0c8d1e"},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})"));
  auto xsts = nlohmann::json::parse(fake_.bodies(Fake::kXstsPath).at(0));
  EXPECT_EQ(xsts, nlohmann::json::parse(R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-token-7a6b5c"]},
      "RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})"));
  auto login = nlohmann::json::parse(fake_.bodies(Fake::kLoginPath).at(0));
  EXPECT_EQ(login, nlohmann::json::parse(R"({"identityToken":"XBL3.0 x=1234567890123;xsts-token-3d4e5f6a"})"));

  for (const auto& r : fake_.server().requests()) {
    SCOPED_TRACE(r.path);
    if (r.path == Fake::kProfilePath) {
      EXPECT_EQ(r.header("Authorization"), "Bearer game-access-token-9e8f7a6b");
    } else {
      EXPECT_EQ(r.header("Authorization"), "");
      EXPECT_EQ(r.header("Content-Type"), r.path.starts_with("/consumers") ? "application/x-www-form-urlencoded"
                                                                            : "application/json");
    }
  }
}

TEST_F(MicrosoftSignIn, FormValuesArePercentEncodedOneByOne) {
  MicrosoftSignInConfig c = config();
  c.client_id = "a&b=c d+\xC3\xA9/";
  ASSERT_TRUE(sign_in(clock_, c));
  EXPECT_EQ(fake_.bodies(Fake::kDeviceCodePath).at(0),
            "client_id=a%26b%3Dc+d%2B%C3%A9%2F&scope=XboxLive.signin+offline_access");
}

TEST_F(MicrosoftSignIn, TokenEndpointAnswersDecideThePoll) {
  FakeResponse gateway(502, "<html><body><h1>502 Bad Gateway</h1></body></html>");
  gateway.headers.emplace_back("Content-Type", "text/html");
  struct Case {
    std::string_view name;
    std::vector<FakeResponse> answers;
    std::string_view error;  // empty: signed in
    std::size_t token_requests;
  };
  const Case cases[] = {
      {"pending then granted", {Fake::pending(), Fake::token_granted()}, "", 2},
      {"declined", {Fake::pending(), Fake::oauth_error("authorization_declined")}, "User cancelled authentication", 2},
      {"expired", {Fake::oauth_error("expired_token")}, "Device code expired", 1},
      {"another OAuth error is the whole text", {Fake::oauth_error("invalid_grant")}, "invalid_grant", 1},
      // A gateway's page is not an OAuth answer: the sign-in ends instead of polling on.
      {"gateway error page", {gateway, Fake::token_granted()}, "Network error: expected value at line 1 column 1", 1},
      {"granted body that is not a token", {FakeResponse(200, R"({"token_type":"Bearer"})")},
       "Network error: missing field `access_token` at line 1 column 23", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    fake.script_token(c.answers);
    fakes::InstantClock clock;
    auto profile = authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock}, {});
    if (c.error.empty()) {
      EXPECT_TRUE(profile) << display_text(profile.error());
    } else {
      ASSERT_FALSE(profile);
      EXPECT_EQ(display_text(profile.error()), c.error);
    }
    EXPECT_EQ(fake.server().request_count(Fake::kTokenPath), c.token_requests);
  }
}

TEST_F(MicrosoftSignIn, SlowDownLengthensTheIntervalAndKeepsPolling) {
  fake_.script_token({Fake::oauth_error("slow_down"), Fake::pending(), Fake::oauth_error("slow_down"),
                      Fake::token_granted()});
  ASSERT_TRUE(sign_in());
  EXPECT_EQ(clock_.sleeps(), (std::vector<platform::Clock::duration>{5s, 10s, 10s, 15s}));
}

TEST_F(MicrosoftSignIn, UserWhoNeverApprovesRunsOutOfTime) {
  fake_.script_token({Fake::pending()});
  auto profile = sign_in();
  ASSERT_FALSE(profile);
  EXPECT_EQ(display_text(profile.error()), "Device code expired");
  // One request every 5 s; the last one no later than 300 s plus one interval after the code.
  auto polls = fake_.server().request_count(Fake::kTokenPath);
  EXPECT_GE(polls, 60u);
  EXPECT_LE(polls, 61u);
}

TEST_F(MicrosoftSignIn, RefusalsOfEachStepBecomeTheirErrors) {
  auto xsts_ok = [](std::string claims) {
    return FakeResponse(200, R"({"Token":"xsts-token-3d4e5f6a","DisplayClaims":)" + claims + "}");
  };
  struct Case {
    std::string_view name;
    std::string_view path;
    FakeResponse answer;
    std::string_view error;
  };
  // A gateway's 5 MB error page: the text quotes its first KiB only.
  const std::string huge_page(5 * 1024 * 1024, 'e');
  const std::string huge_page_error = "Invalid response from server: " + huge_page.substr(0, 1024);
  const FakeResponse banned = Fake::xsts_error(2148916227);
  const std::string banned_error = "Invalid response from server: " + banned.body;
  const Case cases[] = {
      {"huge error page", Fake::kLoginPath, FakeResponse(502, huge_page), huge_page_error},
      {"device code refused", Fake::kDeviceCodePath, FakeResponse(400, R"({"error":"invalid_client"})"),
       R"(Invalid response from server: {"error":"invalid_client"})"},
      {"user authentication HTML page", Fake::kUserAuthPath, FakeResponse(503, "<html>busy</html>"),
       "Invalid response from server: <html>busy</html>"},
      {"XSTS: no game", Fake::kXstsPath, Fake::xsts_error(2148916233),
       "This Microsoft account doesn't own Minecraft"},
      {"XSTS: country", Fake::kXstsPath, Fake::xsts_error(2148916238),
       "Xbox Live is not available in your country"},
      {"XSTS: both codes, no game wins", Fake::kXstsPath, FakeResponse(401, R"({"a":2148916238,"b":2148916233})"),
       "This Microsoft account doesn't own Minecraft"},
      {"XSTS: other refusal", Fake::kXstsPath, FakeResponse(401, R"({"XErr":2148916227})"),
       R"(Invalid response from server: {"XErr":2148916227})"},
      // The whole documented refusal, Redirect address and all, is the text.
      {"XSTS: other refusal, every field", Fake::kXstsPath, banned, banned_error},
      {"XSTS: empty xui", Fake::kXstsPath, xsts_ok(R"({"xui":[]})"),
       "Invalid response from server: Missing UHS in XSTS token"},
      {"XSTS: no uhs text", Fake::kXstsPath, xsts_ok(R"({"xui":[{"uhs":5}]})"),
       "Invalid response from server: Missing UHS in XSTS token"},
      {"XSTS: claims not an object", Fake::kXstsPath, xsts_ok("[]"),
       "Invalid response from server: Missing UHS in XSTS token"},
      {"game login refused", Fake::kLoginPath,
       FakeResponse(403, R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration"})"),
       R"(Invalid response from server: {"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration"})"},
      {"profile missing", Fake::kProfilePath, FakeResponse(404, R"({"error":"NOT_FOUND"})"),
       R"(Invalid response from server: {"error":"NOT_FOUND"})"},
      {"profile not JSON", Fake::kProfilePath, FakeResponse(200, "<html/>"),
       "Network error: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    fake.answer(c.path, c.answer);
    fakes::InstantClock clock;
    auto profile = authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock}, {});
    ASSERT_FALSE(profile);
    EXPECT_EQ(display_text(profile.error()), c.error);
  }
}

TEST_F(MicrosoftSignIn, SecretsNeverReachAnErrorText) {
  // Services that echo what they were sent must not carry it into the page's message, in
  // whatever form they write it.
  for (std::string_view id : {"client-id-00000000-1111", "CLIENT-ID-00000000-1111", "client%2Did%2D00000000%2D1111"}) {
    SCOPED_TRACE(id);
    Fake fake;
    fake.answer(Fake::kDeviceCodePath, FakeResponse(400, "AADSTS700016: Application with identifier '" +
                                                             std::string(id) + "' was not found"));
    fakes::InstantClock clock;
    auto refused = authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(display_text(refused.error()),
              "Invalid response from server: AADSTS700016: Application with identifier '********' was not found");
  }

  Fake echoing;
  echoing.answer(Fake::kProfilePath,
                 FakeResponse(401, "bad token game-access-token-9e8f7a6b for xsts-token-3d4e5f6a"));
  auto profile = authenticate_microsoft(config(), {fakes::test_http_client(), echoing.endpoints(), clock_}, {});
  ASSERT_FALSE(profile);
  EXPECT_EQ(display_text(profile.error()), "Invalid response from server: bad token ******** for ********");
}

TEST_F(MicrosoftSignIn, SecretCutByTheQuotedBodyLimitLeavesNoPart) {
  // The client id is echoed across the point where the quoted body ends.
  struct Case {
    std::string_view name;
    std::size_t lead;
  };
  const Case cases[] = {{"cut after four bytes", 1020}, {"cut after one byte", 1023}, {"cut just before", 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    const std::string lead(c.lead, 'e');
    fake.answer(Fake::kDeviceCodePath, FakeResponse(400, lead + "client-id-00000000-1111 was not found"));
    fakes::InstantClock clock;
    auto refused = authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock}, {});
    ASSERT_FALSE(refused);
    const std::string prefix = "Invalid response from server: " + lead;
    const std::string text = display_text(refused.error());
    ASSERT_TRUE(text.starts_with(prefix));
    // What follows the lead is the start of the redacted text, never the start of the id.
    EXPECT_TRUE(std::string_view("******** was not found").starts_with(text.substr(prefix.size())))
        << text.substr(prefix.size());
  }
}

TEST_F(MicrosoftSignIn, TokenThatCannotFormAHeaderIsNeverSent) {
  for (std::string_view token : {"abc\r\nX-Injected: 1", "abc def", "tok\xC3\xA9n"}) {
    SCOPED_TRACE(token);
    Fake fake;
    fake.answer(Fake::kLoginPath,
                FakeResponse(200, nlohmann::json{{"access_token", token}, {"expires_in", 10}}.dump()));
    auto profile = authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock_}, {});
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().kind, ErrorKind::Network);
    EXPECT_EQ(fake.server().request_count(Fake::kProfilePath), 0u);
  }
}

TEST(ProfileUuidText, HyphenatesOnlyThirtyTwoByteIds) {
  struct Case {
    std::string_view name;
    std::string id;
    std::string expected;
  };
  const Case cases[] = {
      {"lower-case hex", "0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"mixed case kept", "ABCDEF0123456789abcdef0123456789", "ABCDEF01-2345-6789-abcd-ef0123456789"},
      {"already hyphenated", "01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"31 bytes", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde"},
      {"33 bytes", "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdef0"},
      {"empty", "", ""},
      // A cut would split the two-byte character at bytes 7 and 8.
      {"cut inside a character", "0123456\xC3\xA9" "9abcdef0123456789abcde", "0123456\xC3\xA9" "9abcdef0123456789abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(profile_uuid_text(c.id), c.expected);
  }
}

TEST_F(MicrosoftSignIn, NetworkFailuresAndRefusedAddresses) {
  std::string closed;
  {
    fakes::FakeHttpServer gone;
    closed = gone.base_url();
  }
  core::ServiceEndpoints closed_port = endpoints_;
  closed_port.microsoft_login = closed;
  core::ServiceEndpoints plain_http = endpoints_;
  plain_http.xbox_user_auth = "http://user.auth.example.invalid";
  for (const auto& [name, endpoints, prefix] :
       {std::tuple{"closed port", closed_port, std::string("Network error: request to ")},
        std::tuple{"plain http off this machine", plain_http,
                   std::string("Network error: Plain HTTP requests are only allowed for localhost")}}) {
    SCOPED_TRACE(name);
    auto profile = authenticate_microsoft(config(), {fakes::test_http_client(), endpoints, clock_}, {});
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().kind, ErrorKind::Network);
    EXPECT_TRUE(display_text(profile.error()).starts_with(prefix)) << display_text(profile.error());
  }
  EXPECT_EQ(fake_.server().request_count(Fake::kUserAuthPath), 0u);
}

TEST_F(MicrosoftSignIn, StalledAnswerEndsWithTheClientsTimeOut) {
  auto settings = core::shared_http_client_settings();
  settings.request_timeout = 200ms;
  core::HttpClient impatient(settings);
  FakeResponse stalled(200, R"({"Token":"x","DisplayClaims":{}})");
  stalled.stall_at = 5;
  fake_.answer(Fake::kUserAuthPath, stalled);
  auto profile = authenticate_microsoft(config(), {impatient, endpoints_, clock_}, {});
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().kind, ErrorKind::Network);
}

TEST_F(MicrosoftSignIn, StopEndsTheSignInAtItsCurrentWait) {
  // During the poll sleep.
  {
    fakes::HeldClock held;
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] { return sign_in(held, config(), stop.get_token()); });
    held.wait_for_sleep(1);
    stop.request_stop();
    auto profile = running.get();
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().kind, ErrorKind::Stopped);
    EXPECT_EQ(fake_.server().request_count(Fake::kTokenPath), 0u);
  }
  // During a request whose answer never comes.
  {
    Fake fake;
    FakeResponse never(200, "{}");
    never.stall_at = 0;
    fake.answer(Fake::kDeviceCodePath, never);
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] {
      return authenticate_microsoft(config(), {fakes::test_http_client(), fake.endpoints(), clock_}, stop.get_token());
    });
    ASSERT_TRUE(fake.server().wait_until_in_flight(1));
    stop.request_stop();
    auto profile = running.get();
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().kind, ErrorKind::Stopped);
  }
}

}  // namespace
}  // namespace vornic::auth
