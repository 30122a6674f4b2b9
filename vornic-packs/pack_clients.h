#pragma once
// The HTTP clients of the pack installs, one per purpose. Every address a pack or a service
// hands us passes the download URL policy on every redirect hop. File bodies fail when they make
// no progress for the stall time, or when the client's transfers together stay below its minimum
// speed (http_client.h) for its window, instead of being cut by a whole-request time-out.

#include <chrono>
#include <string>

#include "vornic-core/http_client.h"

namespace vornic::packs {

inline constexpr std::chrono::seconds kPackStallTimeout{120};

// "Quenvar/0.1.0 (Modrinth mrpack installer)", 10 redirects, connect 15 s, stall 120 s.
core::HttpClientSettings modrinth_download_client_settings();
// The CurseForge file downloads: "Quenvar/0.1.0 (CurseForge downloader)", 10 redirects,
// connect 15 s, stall 120 s, and no API key: no CDN or redirect target ever sees it.
core::HttpClientSettings curseforge_download_client_settings();
// Whole pack archives: a desktop browser's user agent, 10 redirects, connect 15 s, stall 120 s.
core::HttpClientSettings pack_archive_client_settings();

}  // namespace vornic::packs
