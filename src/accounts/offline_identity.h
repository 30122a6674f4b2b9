#pragma once
// The identity a launch uses for every account that is not official.

#include <string_view>

#include "src/bridge/text_result.h"
#include "vornic-auth/signed_in_profile.h"

namespace quenvar {

// The offline profile of `username`, or "认证失败: " followed by the name rule it breaks.
TextResult<vornic::auth::SignedInProfile> offline_identity(std::string_view username);

}  // namespace quenvar
