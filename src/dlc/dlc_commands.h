#pragma once
// The DLC commands of the instance page: list, install, update, enable or disable, remove. Each
// finds the instance in the configuration and answers with JSON or the user's error text; those
// that change the instance hold its lock while they touch it, the list only reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/log_sink.h"
#include "platform/path_locks.h"
#include "src/bridge/command_result.h"
#include "src/config/config_store.h"
#include "vornic-core/http_client.h"
#include "vornic-packs/records.h"

namespace quenvar::dlc {

struct DlcServices {
  const vornic::core::HttpClient& api;       // the DLC list requests
  const vornic::core::HttpClient& packages;  // package downloads (download URL policy per hop)
  vornic::platform::PathLocks& instance_locks;
  const vornic::platform::Clock& clock;
  std::vector<std::string> api_candidates;  // web-API bases in the order they are tried
  ConfigStore& config;                      // where the instance is looked up
  vornic::platform::LogSink log;            // contents set aside beside their files, states skipped
};

// QUENVAR_API_BASE_URL when it passes the request URL policy, then the built-in base, then the
// local development server when the build enables it.
std::vector<std::string> dlc_api_candidates(const std::optional<std::string>& environment_base,
                                            const std::string& builtin_base, bool development_server);

CommandResult list_instance_dlcs(const DlcServices& services, std::uint32_t instance_id);

struct DlcInstallArgs {
  std::uint32_t instance_id = 0;
  std::string dlc_id;
  std::string download_url;
  std::optional<std::string> sha256;
};
CommandResult install_instance_dlc(const DlcServices& services, vornic::packs::ProgressSink& events,
                                   const DlcInstallArgs& args);
CommandResult update_instance_dlc(const DlcServices& services, vornic::packs::ProgressSink& events,
                                  const DlcInstallArgs& args);
CommandResult set_instance_dlc_enabled(const DlcServices& services, std::uint32_t instance_id,
                                       const std::string& dlc_id, bool enabled);
CommandResult remove_instance_dlc(const DlcServices& services, std::uint32_t instance_id, const std::string& dlc_id);

}  // namespace quenvar::dlc
