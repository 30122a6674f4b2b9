#include "src/config/account.h"

namespace quenvar {

namespace {

nlohmann::ordered_json optional_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void read_record(json::RecordReader& r, Account& out) {
  r.record("Account");
  r.required("id", out.id);
  r.required("username", out.username);
  r.optional("avatar", out.avatar);
  r.required("account_type", out.account_type);
  r.optional("uuid", out.uuid);
  r.optional("access_token", out.access_token);
}

nlohmann::ordered_json to_json_value(const Account& a) {
  nlohmann::ordered_json j;
  j["id"] = a.id;
  j["username"] = a.username;
  j["avatar"] = optional_json(a.avatar);
  j["account_type"] = a.account_type;
  j["uuid"] = optional_json(a.uuid);
  j["access_token"] = optional_json(a.access_token);
  return j;
}

}  // namespace quenvar
