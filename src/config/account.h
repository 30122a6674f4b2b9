#pragma once
// An account the user signed in with or created, as kept in the configuration. The access token
// is a secret: it is never logged, and command results carry it redacted (see secrets.h).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vornic-core/json.h"

namespace quenvar {

namespace json = vornic::core::json;

struct Account {
  std::string id;
  std::string username;
  std::optional<std::string> avatar;
  std::string account_type;  // "official" launches with the stored uuid and token
  std::optional<std::string> uuid;
  std::optional<std::string> access_token;
};

void read_record(json::RecordReader& r, Account& out);
nlohmann::ordered_json to_json_value(const Account& a);

}  // namespace quenvar
