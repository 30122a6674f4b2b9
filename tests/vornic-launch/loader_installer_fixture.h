#pragma once
// A game root, a Maven on loopback serving one loader installer, and the launch step's
// environment around them.

#include <filesystem>
#include <optional>
#include <string>

#include "vornic-launch/loader_profile_install.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/fake_process_launcher.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"
#include "vornic-core/url_policy.h"

namespace vornic::launch::testing {

inline vornic::core::HttpClientSettings launch_download_settings() {
  return vornic::core::launcher_download_client_settings(vornic::core::check_launch_download_url);
}

struct InstallerStep {
  vornic::fakes::FakeHttpServer maven;
  vornic::fakes::ScopedTempDir root;
  vornic::core::HttpClient client{launch_download_settings()};
  vornic::fakes::FakeProcessLauncher fake_launcher;
  loaders::LocalLaunchConfig ctx;
  LoaderInstallEnvironment env;
  std::filesystem::path java = "/opt/java/bin/java";

  explicit InstallerStep(vornic::loaders::Loader loader = vornic::loaders::Loader::NeoForge,
                         vornic::platform::ProcessLauncher* launcher = nullptr)
      : env{endpoints(), download_setup(), launcher ? *launcher : fake_launcher} {
    ctx.version_name = "pack";
    ctx.game_root = root.path();
    ctx.version_json_path = root / "pack.json";
    ctx.loader = loader;
    if (loader == vornic::loaders::Loader::Forge) {
      ctx.game_version = "1.20.1";
      ctx.loader_version = "47.2.0";
    } else {
      ctx.game_version = "1.21.1";
      ctx.loader_version = "21.1.248";
    }
  }

  // Our client; no curl fallback (an empty PATH finds none), so every transfer stays on loopback.
  LaunchDownloadSetup download_setup() {
    return launch_download_setup(client, fake_launcher, maven.url("/releases"), maven.url("/central"), {}, "");
  }

  vornic::core::ServiceEndpoints endpoints() const {
    vornic::core::ServiceEndpoints e;
    e.neoforge_maven = maven.url("/releases");
    e.forge_maven = maven.url("/forge");
    e.libraries = maven.url("/libraries");
    return e;
  }

  std::string installer_path() const {
    if (ctx.loader == vornic::loaders::Loader::Forge) {
      return "/forge/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
    }
    return "/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-installer.jar";
  }
  std::filesystem::path cached_installer() const {
    if (ctx.loader == vornic::loaders::Loader::Forge) return root / ".forge" / "forge-1.20.1-47.2.0-installer.jar";
    return root / ".neoforge" / "neoforge-21.1.248-installer.jar";
  }

  // Serves `bytes` as the installer, with the digest of `digest_of` (none: no ".sha1").
  void serve_installer(const std::string& bytes, std::optional<std::string> digest_of) {
    maven.route(installer_path(), vornic::fakes::status_only(200, bytes));
    if (digest_of) {
      maven.route(installer_path() + ".sha1", vornic::fakes::status_only(200, vornic::core::sha_hex(vornic::core::DigestKind::Sha1, *digest_of)));
    }
  }

  loaders::Result<void> run(std::stop_token stop = {}) { return ensure_loader_profile_install(ctx, java, env, stop); }
};

// An installer JAR holding only its documents (the program is a fake that the test plays).
inline std::string installer_bytes(const std::string& install_profile, const std::string& version = "{}") {
  vornic::fakes::ScopedTempDir dir;
  vornic::fakes::write_zip(dir / "i.jar", {{"install_profile.json", install_profile}, {"version.json", version}});
  return vornic::fakes::read_file(dir / "i.jar");
}

}  // namespace vornic::launch::testing
