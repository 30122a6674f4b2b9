#pragma once
// The offline identity: any account that is not official launches under its player name and a
// UUID derived from that name, the same on every machine.

#include <string>
#include <string_view>

#include "vornic-auth/error.h"
#include "vornic-auth/signed_in_profile.h"

namespace vornic::auth {

// Checks the name, in this order: empty -> InvalidCredentials; fewer than 3 or more than 16
// UTF-8 bytes -> Custom "Username must be between 3 and 16 characters"; a character that is
// neither "_" nor alphanumeric in the Unicode sense (Alphabetic, or category Nd, Nl, No) ->
// Custom "Username can only contain letters, numbers, and underscores". Yields the name as
// given, offline_uuid(name) and no access token.
Result<SignedInProfile> authenticate_offline(std::string_view name);

// The version-5 style UUID made of the SHA-1 of "OfflinePlayer:" + name (lower-case 8-4-4-4-12);
// "abc" gives e9da528b-32c5-5107-a3e5-fadb0c302dab.
std::string offline_uuid(std::string_view name);

}  // namespace vornic::auth
