#pragma once
// The account list of the page: offline accounts made from a name, the list itself (tokens
// redacted) and removal. Every call reads "config.json" afresh and changes it in one
// load-change-save step; nothing is kept in memory.

#include <string>

#include "platform/log_sink.h"
#include "src/bridge/command_result.h"
#include "src/config/config_store.h"

namespace quenvar {

// Finds the offline account with exactly this name (bytes, untrimmed) or appends a new one whose
// id is the current time in milliseconds; the selection is left alone. Returns {"success",
// "username", "account_type": "offline", "account_id", "message": "欢迎，{username}！"}. A blank
// name fails with "用户名不能为空" before the configuration is read; other names are stored
// as given (the launch applies the name rules).
CommandResult login_offline(ConfigStore& store, const std::string& username, const vornic::platform::LogSink& log);

// {"accounts": [...]} in stored order, every access token shown as "********".
CommandResult get_accounts(ConfigStore& store, const vornic::platform::LogSink& log);

// Removes every account with this id (the selection is left alone) and answers null; "账号不存在"
// when none has it, and nothing is saved then.
CommandResult delete_account(ConfigStore& store, const std::string& account_id);

}  // namespace quenvar
