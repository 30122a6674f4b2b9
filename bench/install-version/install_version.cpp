// Installs one game version into a game root: the manifest lookup, the version document, the
// asset index and every file the version lists, then prints what was downloaded, reused and
// failed, the time taken and the peak resident memory.
//
//   install-version --version ID --game-root DIR --endpoints FILE [--manifest URL]
//                   [--loader fabric|quilt|neoforge|forge --loader-version V]
//
// FILE is a JSON ServiceEndpoints record (the manifest address and the asset object host come
// from it, and the loader services' addresses); --manifest overrides the manifest address.
// With a loader the instance is named "{ID}-{loader}-{V}"; NeoForge and Forge first run their
// checked installer with the "java" found on PATH.

#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/path_search.h"
#include "platform/process_launcher.h"
#include "src/other_launchers/other_launcher_places.h"
#include "vornic-launch/loader_profile_install.h"
#include "vornic-core/service_endpoints.h"
#include "vornic-core/url_policy.h"
#include "vornic-launch/installer/installer.h"
#include "vornic-launch/launch/launch_library_roots.h"
#include "vornic-loaders/loader_extensions.h"
#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_lookup.h"

namespace {

using namespace vornic;

constexpr const char* kUsage =
    "usage: install-version --version ID --game-root DIR --endpoints FILE [--manifest URL]\n"
    "                       [--loader fabric|quilt|neoforge|forge --loader-version V]\n";

const std::map<std::string, loaders::Loader> kLoaders = {{"fabric", loaders::Loader::Fabric},
                                                        {"quilt", loaders::Loader::Quilt},
                                                        {"neoforge", loaders::Loader::NeoForge},
                                                        {"forge", loaders::Loader::Forge}};

bool parse(int argc, char** argv, std::map<std::string, std::string>& args) {
  for (int i = 1; i < argc; i += 2) {
    std::string flag = argv[i];
    if (i + 1 >= argc || (flag != "--version" && flag != "--game-root" && flag != "--endpoints" &&
                          flag != "--manifest" && flag != "--loader" && flag != "--loader-version")) {
      return false;
    }
    args[flag] = argv[i + 1];
  }
  if (args.count("--loader") != args.count("--loader-version")) return false;
  if (args.count("--loader") && !kLoaders.count(args["--loader"])) return false;
  return args.count("--version") && args.count("--game-root") && args.count("--endpoints");
}

int fail(const std::string& step, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", step.c_str(), text.c_str());
  return 1;
}

// The library folders of Prism Launcher where it lies on this machine without a setting, as a
// launch borrows them.
std::vector<std::filesystem::path> prism_library_roots() {
  return launch::launch_library_roots(std::nullopt, quenvar::other_launcher_places("", "", {}).prism_roots);
}

// The curl fallback's PATH: this program's own, as the launcher hands on its environment's.
std::optional<std::string> search_path() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  return std::string(path);
}

}  // namespace

// Runs the NeoForge or Forge installer step as a cold launch would.
loaders::Result<void> run_installer_step(const loaders::VersionDescriptor& d, const core::ServiceEndpoints& endpoints) {
  const auto java = platform::find_all_in_path("java", search_path().value_or(""));
  if (java.empty()) return loaders::fail(loaders::ErrorKind::Installer, "no java on PATH");
  loaders::LocalLaunchConfig ctx{d.name, d.game_root / (d.name + ".json"), d.game_root, d.loader_version,
                                  d.game_version, d.loader};
  platform::RealProcessLauncher processes;
  const core::HttpClient client{core::launcher_download_client_settings(core::check_launch_download_url)};
  launch::LoaderInstallEnvironment env{
      endpoints,
      launch::launch_download_setup(client, processes, endpoints.neoforge_maven, endpoints.maven_central,
                                    prism_library_roots(), search_path()),
      processes};
  return launch::ensure_loader_profile_install(ctx, java.front(), env, {});
}

// The complete Version through the loader layer, as a launch asks for it.
loaders::QueryResult<loaders::Version> complete_version(const loaders::VersionDescriptor& d,
                                                       const loaders::LoaderEnvironment& env) {
  platform::SteadyClock clock;
  loaders::LoaderExtensions extensions(env, clock);
  auto part = loaders::get_complete_metadata(extensions, d, {});
  if (!part) return tl::unexpected(part.error());
  if (const auto* version = std::get_if<loaders::Version>(part->get())) return *version;
  return loaders::query_fail(loaders::QueryErrorKind::InvalidMetadata);
}

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  if (!parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();

  auto endpoints = core::load_service_endpoints(args["--endpoints"]);
  if (!endpoints) return fail("endpoints", endpoints.error().message);
  const core::HttpClient http{core::shared_http_client_settings()};
  loaders::LoaderEnvironment loader_env{*endpoints, platform::host_platform(), &http};
  if (args.count("--manifest")) loader_env.endpoints.version_manifest = args["--manifest"];
  const loaders::vanilla::VanillaEnvironment env = loaders::vanilla_environment_of(loader_env);

  loaders::VersionDescriptor descriptor;
  descriptor.name = args["--version"];
  descriptor.game_version = args["--version"];
  descriptor.game_root = args["--game-root"];

  loaders::QueryResult<loaders::Version> version = loaders::query_fail(loaders::QueryErrorKind::InvalidMetadata);
  if (args.count("--loader")) {
    descriptor.loader = kLoaders.at(args["--loader"]);
    descriptor.loader_version = args["--loader-version"];
    descriptor.name = fmt::format("{}-{}-{}", args["--version"], args["--loader"], args["--loader-version"]);
    if (descriptor.loader == loaders::Loader::NeoForge || descriptor.loader == loaders::Loader::Forge) {
      if (auto step = run_installer_step(descriptor, *endpoints); !step) return fail("loader installer", step.error().message);
    }
    version = complete_version(descriptor, loader_env);
  } else {
    auto doc = loaders::vanilla::fetch_vanilla_metadata(descriptor, env, {});
    if (!doc) return fail("version lookup", doc.error().text());
    version = loaders::vanilla::build_vanilla_version(descriptor, *doc, env, {});
  }
  if (!version) return fail("version", version.error().text());

  launch::InstallReport report;
  launch::InstallOptions options;
  options.client = &http;
  auto installed = launch::install_version_files(descriptor, *version, options, {}, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("downloaded %zu reused %zu failed %zu\n", report.downloaded, report.reused, report.failed);
  std::printf("time %.3f s\n", seconds);
  // The kernel's high-water mark of this process's resident memory; the install benchmark
  // reports it beside its ratio.
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) std::printf("peak rss %ld KiB\n", usage.ru_maxrss);
  if (!installed) return fail("install", installed.error().text());
  return 0;
}
