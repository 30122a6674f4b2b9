#pragma once
// Microsoft sign-in by device code (OAuth 2.0 device authorization grant, consumers tenant),
// then Xbox Live user authentication, XSTS authorization for the game services, the
// game-services login and the player's profile. Nothing is stored: only the profile survives.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "vornic-auth/error.h"
#include "vornic-auth/signed_in_profile.h"
#include "vornic-core/http_client.h"
#include "vornic-core/service_endpoints.h"

namespace vornic::auth {

// Called once with (user code, verification address) as soon as the device code is known, on
// the signing-in thread; polling starts when it returns.
using DeviceCodeCallback = std::function<void(const std::string& user_code, const std::string& verification_uri)>;

// The host-bearing values the Xbox Live requests carry, as those services document them. They
// name the real services even when the requests go to a stand-in.
struct XboxRequestValues {
  std::string site_name = "user.auth.xboxlive.com";
  std::string user_relying_party = "http://auth.xboxlive.com";
  std::string xsts_relying_party = "rp://api.minecraftservices.com/";
};

struct MicrosoftSignInConfig {
  std::string client_id;  // a secret: never in an error text
  std::chrono::steady_clock::duration poll_interval = std::chrono::seconds(5);
  // How long the user has to approve, counted from the moment the code was shown.
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(300);
  DeviceCodeCallback device_code_callback;
  XboxRequestValues xbox;
};

struct MicrosoftSignInServices {
  const core::HttpClient& http;  // every request goes through it
  // microsoft_login, xbox_user_auth, xbox_xsts and minecraft_services; each request address
  // must pass the request URL policy (https, or http only to this machine).
  const core::ServiceEndpoints& endpoints;
  const platform::Clock& clock;  // the poll waits and the approval time limit
};

// Runs the whole sign-in. A stop request ends it at its current request or wait with Stopped.
// Failures: Network (no answer, unreadable body, a success body that is not the expected record,
// an address the policy refuses, a token that cannot go into a header), InvalidResponse (a
// refusal, with the service's body), DeviceCodeExpired (time limit, or the service says so),
// UserCancelled (declined), Custom (another OAuth error value; XSTS "doesn't own Minecraft" and
// "not available in your country"). An "slow_down" answer adds 5 seconds to the poll interval.
// The client id, the device code and every token are replaced by "********" in error texts, which
// quote at most the first KiB of a refusing server's answer.
Result<SignedInProfile> authenticate_microsoft(const MicrosoftSignInConfig& config,
                                               const MicrosoftSignInServices& services, std::stop_token stop = {});

// The profile id as the launcher stores it: 32 bytes become 8-4-4-4-12 (case kept); any other
// id is returned unchanged.
std::string profile_uuid_text(std::string_view id);

}  // namespace vornic::auth
