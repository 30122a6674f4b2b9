#include "src/config/account.h"

#include "vornic-core/json_fields.h"

namespace quenvar {

using json::Presence;

template <class F, json::FieldsOf<Account> A>
void fields(F& f, A& a) {
  f("id", a.id, Presence::Required);
  f("username", a.username, Presence::Required);
  f("avatar", a.avatar, Presence::Optional);
  f("account_type", a.account_type, Presence::Required);
  f("uuid", a.uuid, Presence::Optional);
  f("access_token", a.access_token, Presence::Optional);
}

void read_record(json::RecordReader& r, Account& out) { json::read_fields(r, "Account", out); }

nlohmann::ordered_json to_json_value(const Account& a) { return json::write_fields(a); }

}  // namespace quenvar
