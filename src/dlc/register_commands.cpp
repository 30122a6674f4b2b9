#include "src/dlc/register_commands.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "src/dlc/dlc_commands.h"

#ifndef QUENVAR_DEV_API_SERVER
#define QUENVAR_DEV_API_SERVER 0
#endif

namespace quenvar::dlc {

namespace {

// Download progress of a DLC package goes to the page as the modpack download event.
class PageProgress final : public vornic::packs::ProgressSink {
 public:
  explicit PageProgress(const AppHandle& app) : app_(app) {}
  tl::expected<void, std::string> emit(const vornic::packs::DownloadProgressPayload& p) override {
    return emit_json_event(app_, "modpack-download-progress", vornic::packs::to_json(p));
  }

 private:
  const AppHandle& app_;
};

}  // namespace

Registration register_commands(CommandTable& table, const Services& services) {
  auto context = [&services] {
    return DlcServices{services.dlc_api, services.pack_archives, services.instance_locks, services.clock,
                       dlc_api_candidates(services.environment.dlc_api_base, services.endpoints.launcher_api,
                                          QUENVAR_DEV_API_SERVER != 0),
                       services.config, services.log};
  };
  using OptText = std::optional<std::string>;
  return register_rows(
      table,
      {
          {"list_instance_dlcs_command",
           with_args<std::uint32_t>({"instanceId"}, [context](const AppHandle&, std::uint32_t id) {
             return list_instance_dlcs(context(), id);
           })},
          {"install_instance_dlc",
           with_args<std::uint32_t, std::string, std::string, OptText>(
               {"instanceId", "dlcId", "downloadUrl", "sha256"},
               [context](const AppHandle& app, std::uint32_t id, std::string dlc, std::string url, OptText sha) {
                 PageProgress events(app);
                 return install_instance_dlc(context(), events, {id, dlc, url, sha});
               })},
          {"update_instance_dlc",
           with_args<std::uint32_t, std::string, std::string, OptText>(
               {"instanceId", "dlcId", "downloadUrl", "sha256"},
               [context](const AppHandle& app, std::uint32_t id, std::string dlc, std::string url, OptText sha) {
                 PageProgress events(app);
                 return update_instance_dlc(context(), events, {id, dlc, url, sha});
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
