#include "src/dlc/dlc_commands.h"

#include <filesystem>

#include <fmt/format.h>

#include "src/config/config_store.h"
#include "src/config/instance_dirs.h"
#include "vornic-core/text.h"
#include "vornic-core/url_policy.h"
#include "vornic-packs/dlc/dlc_list.h"
#include "vornic-packs/dlc/dlc_operations.h"

namespace quenvar::dlc {

namespace packs = vornic::packs;

namespace {

TextResult<packs::DlcInstance> find_instance(ConfigStore& store, std::uint32_t instance_id) {
  auto config = store.load();
  if (!config) return tl::unexpected(config.error());
  const Instance* found = nullptr;
  for (const Instance& i : config->instances) {
    if (i.id == instance_id) found = &i;
    if (found) break;
  }
  if (!found) return tl::unexpected(fmt::format("实例 ID {} 不存在", instance_id));
  auto dir = resolve_instance_dir(store, instance_id);
  if (!dir) return tl::unexpected(dir.error());
  return packs::DlcInstance{*dir, found->instance_name, vornic::core::trimmed_ascii(found->modpack_id), found->game_version};
}

// Taken after the instance is found: a delete that ran meanwhile took the folder, and a DLC
// change must not write it again.
tl::expected<vornic::platform::PathLocks::Guard, std::string> lock_instance(const DlcServices& services,
                                                                           const packs::DlcInstance& instance) {
  auto guard = services.instance_locks.lock(instance.dir);
  if (auto here = check_instance_not_deleted(instance.dir); !here) return tl::unexpected(here.error());
  return guard;
}

CommandResult answer(const packs::Result<packs::DownloadModpackResult>& r) {
  if (!r) return tl::unexpected(r.error().message);
  return packs::to_json(*r);
}

CommandResult install_or_update(const DlcServices& services, packs::ProgressSink& events, const DlcInstallArgs& args,
                                bool update) {
  // Refused before anything is read or touched.
  if (auto id = packs::checked_dlc_id(args.dlc_id); !id) return tl::unexpected(id.error().message);
  auto instance = find_instance(services.config, args.instance_id);
  if (!instance) return tl::unexpected(instance.error());
  auto guard = lock_instance(services, *instance);
  if (!guard) return tl::unexpected(guard.error());
  packs::DlcInstallRequest request{args.dlc_id, args.download_url, args.sha256, update, services.clock.unix_time_secs()};
  return answer(packs::install_dlc_package(services.packages, events, *instance, request, services.log));
}

}  // namespace

std::vector<std::string> dlc_api_candidates(const std::optional<std::string>& environment_base,
                                            const std::string& builtin_base, bool development_server) {
  std::vector<std::string> candidates;
  if (environment_base && vornic::core::validate_request_url(*environment_base)) {
    candidates.push_back(*environment_base);
  }
  candidates.push_back(builtin_base);
  if (development_server) candidates.emplace_back("http://localhost:4000");
  return candidates;
}

CommandResult list_instance_dlcs(const DlcServices& services, std::uint32_t instance_id) {
  auto instance = find_instance(services.config, instance_id);
  if (!instance) return tl::unexpected(instance.error());
  auto bases = packs::dlc_api_bases(services.api_candidates);
  auto remote = packs::fetch_remote_dlcs(services.api, bases, instance->modpack_id);
  if (!remote) return tl::unexpected(remote.error().message);
  // No lock: the state files are written whole, so they are read as they stand, and the page
  // never waits for an install, update or launch of the instance.
  auto local = packs::read_local_dlc_states(instance->dir);
  if (!local) return tl::unexpected(local.error().message);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const packs::InstanceDlcItem& item : packs::merge_dlc_items(*remote, *local)) list.push_back(packs::to_json(item));
  return list;
}

CommandResult install_instance_dlc(const DlcServices& services, packs::ProgressSink& events,
                                   const DlcInstallArgs& args) {
  return install_or_update(services, events, args, false);
}

CommandResult update_instance_dlc(const DlcServices& services, packs::ProgressSink& events,
                                  const DlcInstallArgs& args) {
  return install_or_update(services, events, args, true);
}

CommandResult set_instance_dlc_enabled(const DlcServices& services, std::uint32_t instance_id,
                                       const std::string& dlc_id, bool enabled) {
  if (auto id = packs::checked_dlc_id(dlc_id); !id) return tl::unexpected(id.error().message);
  auto instance = find_instance(services.config, instance_id);
  if (!instance) return tl::unexpected(instance.error());
  auto guard = lock_instance(services, *instance);
  if (!guard) return tl::unexpected(guard.error());
  return answer(packs::set_dlc_enabled(*instance, dlc_id, enabled, services.log));
}

CommandResult remove_instance_dlc(const DlcServices& services, std::uint32_t instance_id, const std::string& dlc_id) {
  if (auto id = packs::checked_dlc_id(dlc_id); !id) return tl::unexpected(id.error().message);
  auto instance = find_instance(services.config, instance_id);
  if (!instance) return tl::unexpected(instance.error());
  auto guard = lock_instance(services, *instance);
  if (!guard) return tl::unexpected(guard.error());
  return answer(packs::remove_dlc(*instance, dlc_id, services.log));
}

}  // namespace quenvar::dlc
