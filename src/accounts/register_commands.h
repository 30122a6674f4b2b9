#pragma once
// The accounts subsystem's rows of the command table: login_offline, get_accounts,
// delete_account, login_microsoft and cancel_microsoft_login.

#include "src/bridge/command_rows.h"

namespace quenvar::accounts {

Registration register_commands(CommandTable& table, const Services& services);

}  // namespace quenvar::accounts
