#pragma once
// The page's commands that read, replace and reset the whole configuration. Results carry
// secrets redacted (secrets.h).

#include "src/bridge/command_result.h"
#include "src/config/app_config.h"
#include "src/config/config_store.h"

namespace quenvar {

// The loaded document.
CommandResult get_config(ConfigStore& store);

// Stores the page's document as sent (paths recomputed; redacted or empty secrets keep their
// stored values). Answers null.
CommandResult save_config_command(ConfigStore& store, AppConfig config);

// Deletes "config.json" ("删除配置文件失败: {e}") and saves the defaults; answers them.
CommandResult reset_config_command(ConfigStore& store);

}  // namespace quenvar
