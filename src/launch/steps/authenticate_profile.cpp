// The player the game is started for: an official account's stored identity, else an offline one.
#include "src/accounts/offline_identity.h"
#include "src/launch/launch_state.h"
#include "src/launch/steps/launch_steps.h"
#include "vornic-core/text.h"

namespace quenvar::launch::steps {
namespace {

// A missing value and a whitespace-only value both count as blank; e.g. a token of "  " is blank.
bool blank(const std::optional<std::string>& s) { return !s || vornic::core::trim_ascii(*s).empty(); }

class AuthenticateProfile final : public LaunchStep {
 public:
  std::string_view name() const override { return "authenticate_profile"; }

  StepResult run(LaunchState& run, std::stop_token) override {
    const LaunchRequest& r = run.request;
    // Any account type other than "official" takes the offline path.
    if (r.account_type == "official") {
      if (blank(r.uuid)) return tl::unexpected(std::string("正版账号缺少 UUID，请重新登录"));
      if (blank(r.access_token)) return tl::unexpected(std::string("正版账号登录状态已失效，请重新登录"));
      // uuid is known non-blank here, so it can be dereferenced; the token is passed on as the
      // optional it is.
      run.profile = {r.player_name, *r.uuid, r.access_token};
    } else {
      auto identity = offline_identity(r.player_name);
      if (!identity) return tl::unexpected(identity.error());
      // The offline profile takes the name and UUID from the identity check and carries no access
      // token.
      run.profile = {identity->username, identity->uuid, std::nullopt};
    }
    return StepEnd::Done;
  }
};

}  // namespace

std::unique_ptr<LaunchStep> authenticate_profile() { return std::make_unique<AuthenticateProfile>(); }

}  // namespace quenvar::launch::steps
