#include "src/config/config_commands.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "src/config/config_store.h"
#include "src/config/internal/fs.h"
#include "src/config/secrets.h"

namespace quenvar {

namespace fs = std::filesystem;

CommandResult get_config(ConfigStore& store) {
  auto config = store.load();
  if (!config) return tl::unexpected(config.error());
  return to_json_value(redact_secrets(std::move(*config)));
}

CommandResult save_config_command(ConfigStore& store, AppConfig config) {
  auto lock = store.lock();
  // The stored file as it is, for the secrets the page only saw redacted.
  auto stored = store.read_raw();
  keep_stored_secrets(config, stored ? std::optional<AppConfig>(std::move(*stored)) : std::nullopt);
  if (auto saved = store.save(config); !saved) return tl::unexpected(saved.error());
  return nlohmann::ordered_json(nullptr);
}

CommandResult reset_config_command(ConfigStore& store) {
  auto lock = store.lock();
  auto path = store.config_file();
  if (!path) return tl::unexpected(path.error());
  std::error_code ec;
  if (fs::exists(*path, ec)) {
    fs::remove(*path, ec);
    if (ec) return text_error("删除配置文件失败: " + ec.message());
  }
  AppConfig defaults = default_app_config(store.paths());
  if (auto saved = store.save(defaults); !saved) return tl::unexpected(saved.error());
  return to_json_value(redact_secrets(std::move(defaults)));
}

}  // namespace quenvar
