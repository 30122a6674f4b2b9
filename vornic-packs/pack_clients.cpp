/*
 * Builds the HTTP client settings of the pack downloads from one shared recipe, varying only the
 * user agent.
 */
#include "vornic-packs/pack_clients.h"

#include "vornic-core/url_policy.h"

namespace vornic::packs {

namespace {

// The download URL policy ("Download URL ..." texts) as a client policy for every hop.
core::UrlPolicy pack_download_url_policy() {
  // The URL check function converts to a UrlPolicy, which the client applies to each hop.
  return core::check_download_url;
}

core::HttpClientSettings file_client(std::string user_agent) {
  core::HttpClientSettings s;
  s.user_agent = std::move(user_agent);
  s.max_redirects = 10;
  s.connect_timeout = std::chrono::seconds(15);
  // A stall time rather than a whole-request time-out, so a slow body that keeps moving is not cut
  // off.
  s.stall_timeout = kPackStallTimeout;
  s.url_policy = pack_download_url_policy();
  return s;
}

}  // namespace

core::HttpClientSettings modrinth_download_client_settings() {
  return file_client("Quenvar/0.1.0 (Modrinth mrpack installer)");
}

core::HttpClientSettings curseforge_download_client_settings() {
  return file_client("Quenvar/0.1.0 (CurseForge downloader)");
}

core::HttpClientSettings pack_archive_client_settings() {
  // Whole archives are fetched with a desktop browser's user agent rather than the installer's
  // own.
  return file_client(
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Safari/537.36");
}

}  // namespace vornic::packs
