/*
 * Builds the CurseForge API from the services' client and bases on each call, using the key from
 * curseforge_key, or from default key sources when curseforge_key is empty.
 */
#include "src/modpacks/modpack_services.h"

namespace quenvar::modpacks {

vornic::packs::Result<vornic::packs::CurseForgeApi> ModpackServices::curseforge_api() const {
  auto key = curseforge_key ? curseforge_key()
                            : vornic::packs::resolve_curseforge_api_key(vornic::packs::CurseForgeKeySources{});
  if (!key) return tl::unexpected(key.error());
  return vornic::packs::make_curseforge_api(curseforge_api_client, curseforge_api_base, curseforge_cdn_base, *key, log);
}

}  // namespace quenvar::modpacks
