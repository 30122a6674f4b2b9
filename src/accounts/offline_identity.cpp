#include "src/accounts/offline_identity.h"

#include "vornic-auth/offline.h"

namespace quenvar {

TextResult<vornic::auth::SignedInProfile> offline_identity(std::string_view username) {
  auto profile = vornic::auth::authenticate_offline(username);
  if (!profile) return text_error("认证失败: " + vornic::auth::display_text(profile.error()));
  return std::move(*profile);
}

}  // namespace quenvar
