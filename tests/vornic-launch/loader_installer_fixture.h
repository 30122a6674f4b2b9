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

namespace vornic::fakes {

inline core::HttpClientSettings launch_download_settings() {
  return core::launcher_download_client_settings(core::check_launch_download_url);
}

struct InstallerStep {
  FakeHttpServer maven;
  ScopedTempDir root;
  core::HttpClient client{launch_download_settings()};
  FakeProcessLauncher fake_launcher;
  loaders::LocalLaunchConfig ctx;
  launch::LoaderInstallEnvironment env;
  std::filesystem::path java = "/opt/java/bin/java";

  explicit InstallerStep(loaders::Loader loader = loaders::Loader::NeoForge, platform::ProcessLauncher* launcher = nullptr)
      : env{endpoints(), download_setup(), launcher ? *launcher : fake_launcher} {
    ctx.version_name = "pack";
    ctx.game_root = root.path();
    ctx.version_json_path = root / "pack.json";
    ctx.loader = loader;
    if (loader == loaders::Loader::Forge) {
      ctx.game_version = "1.20.1";
      ctx.loader_version = "47.2.0";
    } else {
      ctx.game_version = "1.21.1";
      ctx.loader_version = "21.1.248";
    }
  }

  // Our client; no curl fallback (an empty PATH finds none), so every transfer stays on loopback.
  launch::LaunchDownloadSetup download_setup() {
    return launch::launch_download_setup(client, fake_launcher, maven.url("/releases"), maven.url("/central"), {}, "");
  }

  core::ServiceEndpoints endpoints() const {
    core::ServiceEndpoints e;
    e.neoforge_maven = maven.url("/releases");
    e.forge_maven = maven.url("/forge");
    e.libraries = maven.url("/libraries");
    return e;
  }

  std::string installer_path() const {
    if (ctx.loader == loaders::Loader::Forge) {
      return "/forge/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
    }
    return "/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-installer.jar";
  }
  std::filesystem::path cached_installer() const {
    if (ctx.loader == loaders::Loader::Forge) return root / ".forge" / "forge-1.20.1-47.2.0-installer.jar";
    return root / ".neoforge" / "neoforge-21.1.248-installer.jar";
  }

  // Serves `bytes` as the installer, with the digest of `digest_of` (none: no ".sha1").
  void serve_installer(const std::string& bytes, std::optional<std::string> digest_of) {
    maven.route(installer_path(), status_only(200, bytes));
    if (digest_of) {
      maven.route(installer_path() + ".sha1", status_only(200, core::sha_hex(core::DigestKind::Sha1, *digest_of)));
    }
  }

  loaders::Result<void> run(std::stop_token stop = {}) { return launch::ensure_loader_profile_install(ctx, java, env, stop); }
};

// An installer JAR holding only its documents (the program is a fake that the test plays).
inline std::string installer_bytes(const std::string& install_profile, const std::string& version = "{}") {
  ScopedTempDir dir;
  write_zip(dir / "i.jar", {{"install_profile.json", install_profile}, {"version.json", version}});
  return read_file(dir / "i.jar");
}

}  // namespace vornic::fakes
