#include "src/dlc/register_commands.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "src/bridge/page_progress.h"
#include "src/dlc/dlc_commands.h"

#ifndef QUENVAR_DEV_API_SERVER
#define QUENVAR_DEV_API_SERVER 0
#endif

namespace quenvar::dlc {

using vornic::core::json::Presence;

// The page's keys of the install and update commands.
template <class F, vornic::core::json::FieldsOf<DlcInstallArgs> A>
void fields(F& f, A& a) {
  f("instanceId", a.instance_id, Presence::Required);
  f("dlcId", a.dlc_id, Presence::Required);
  f("downloadUrl", a.download_url, Presence::Required);
  f("sha256", a.sha256, Presence::Optional);
}

Registration register_commands(CommandTable& table, const Services& services) {
  auto context = [&services] {
    return DlcServices{services.dlc_api, services.pack_archives, services.instance_locks, services.clock,
                       dlc_api_candidates(services.environment.dlc_api_base, services.endpoints.launcher_api,
                                          QUENVAR_DEV_API_SERVER != 0),
                       services.config, services.log};
  };
  return register_rows(
      table,
      {
          {"list_instance_dlcs_command",
           with_args<std::uint32_t>({"instanceId"}, [context](const AppHandle&, std::uint32_t id) {
             return list_instance_dlcs(context(), id);
           })},
          {"install_instance_dlc",
           with_record<DlcInstallArgs>([context](const AppHandle& app, DlcInstallArgs args) {
             PageProgress events(app);
             return install_instance_dlc(context(), events, args);
           })},
          {"update_instance_dlc",
           with_record<DlcInstallArgs>([context](const AppHandle& app, DlcInstallArgs args) {
             PageProgress events(app);
             return update_instance_dlc(context(), events, args);
           })},
          {"set_instance_dlc_enabled",
           with_args<std::uint32_t, std::string, bool>(
               {"instanceId", "dlcId", "enabled"},
               [context](const AppHandle&, std::uint32_t id, std::string dlc, bool enabled) {
                 return set_instance_dlc_enabled(context(), id, dlc, enabled);
               })},
          {"remove_instance_dlc",
           with_args<std::uint32_t, std::string>({"instanceId", "dlcId"},
                                                 [context](const AppHandle&, std::uint32_t id, std::string dlc) {
                                                   return remove_instance_dlc(context(), id, dlc);
                                                 })},
      });
}

}  // namespace quenvar::dlc
