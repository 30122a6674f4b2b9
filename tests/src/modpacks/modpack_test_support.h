#pragma once
// The modpack commands' services as the tests build them: a store under a temporary folder,
// loopback-only clients, no CurseForge key, and a sink that records every event.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "src/modpacks/modpack_services.h"
#include "src/modpacks/zip_import.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/vornic-packs/pack_test_support.h"
#include "vornic-packs/curseforge_api.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::fakes {

namespace fs = std::filesystem;

struct ModpackEnv {
  ScopedTempDir tmp;
  FakeHttpServer server;
  core::HttpClient archives{quick_stall(packs::pack_archive_client_settings())};
  core::HttpClient files{quick_stall(packs::modrinth_download_client_settings())};
  // Runs on an install's thread when it finds its folder's lock held, before it waits.
  std::function<void(const fs::path& folder)> on_lock_wait;
  platform::PathLocks locks{[this](const fs::path& folder) {
    if (on_lock_wait) on_lock_wait(folder);
  }};
  RecordingEvents events;
  quenvar::modpacks::ModpackServices services{[this]() -> tl::expected<fs::path, std::string> {
                                                fs::create_directories(tmp / ".modpacks");
                                                return tmp / ".modpacks";
                                              },
                                              archives,
                                              files,
                                              files,
                                              files,
                                              "http://api.curseforge.invalid",
                                              "http://cdn.curseforge.invalid",
                                              []() -> packs::Result<std::string> {
                                                return packs::fail(packs::ErrorKind::MissingKey, "no key in tests");
                                              },
                                              locks,
                                              {}};

  fs::path instance(const std::string& group, const std::string& name) const { return tmp / ".modpacks" / group / name; }
};

// Every route's services: the archives and a CurseForge API on one loopback address, the files
// the packs list (Modrinth downloads, the CurseForge CDN) on another, so a test sees whether any
// of them was asked for.
struct PackRoutesEnv {
  ScopedTempDir tmp;
  FakeHttpServer api{"127.0.0.1"};
  FakeHttpServer cdn{"127.0.0.2"};
  core::HttpClient archives{quick_stall(packs::pack_archive_client_settings())};
  core::HttpClient api_client{packs::curseforge_api_client_settings(api.base_url())};
  core::HttpClient modrinth_files{quick_stall(packs::modrinth_download_client_settings())};
  core::HttpClient curseforge_files{quick_stall(packs::curseforge_download_client_settings())};
  platform::PathLocks locks;
  RecordingEvents events;
  quenvar::modpacks::ModpackServices services{[this]() -> tl::expected<fs::path, std::string> {
                                                fs::create_directories(tmp / ".modpacks");
                                                return tmp / ".modpacks";
                                              },
                                              archives,
                                              modrinth_files,
                                              curseforge_files,
                                              api_client,
                                              api.base_url(),
                                              cdn.base_url(),
                                              []() -> packs::Result<std::string> { return std::string("cf-key-for-tests"); },
                                              locks,
                                              {}};
};

// An import of the archive `zip` as instance `name` of group `modpack_id`, nothing else given.
inline quenvar::modpacks::ImportZipArgs import_zip_args(std::string zip, std::string name, std::string modpack_id) {
  quenvar::modpacks::ImportZipArgs args;
  args.zip_path = std::move(zip);
  args.instance_name = std::move(name);
  args.modpack_id = std::move(modpack_id);
  return args;
}

inline std::optional<std::string> content_of(const fs::path& p) {
  if (!fs::is_regular_file(p)) return std::nullopt;
  return read_file(p);
}

}  // namespace vornic::fakes
