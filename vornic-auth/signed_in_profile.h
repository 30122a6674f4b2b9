#pragma once
// What any sign-in yields: the player to launch as.

#include <optional>
#include <string>

namespace vornic::auth {

struct SignedInProfile {
  std::string username;
  std::string uuid;                         // 8-4-4-4-12
  std::optional<std::string> access_token;  // game-services token (a secret); none offline
};

}  // namespace vornic::auth
