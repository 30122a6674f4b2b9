// Installs one game version into a game root: the manifest lookup, the version document, the
// asset index and every file the version lists, then prints what was downloaded, reused and
// failed, and the time taken.
//
//   install-version --version ID --game-root DIR --endpoints FILE [--manifest URL]
//
// FILE is a JSON ServiceEndpoints record (the manifest address and the asset object host come
// from it); --manifest overrides the manifest address.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "vornic-core/service_endpoints.h"
#include "vornic-launch/installer/installer.h"
#include "vornic-loaders/vanilla/vanilla.h"
#include "vornic-loaders/vanilla/version_lookup.h"

namespace {

using namespace vornic;

constexpr const char* kUsage =
    "usage: install-version --version ID --game-root DIR --endpoints FILE [--manifest URL]\n";

bool parse(int argc, char** argv, std::map<std::string, std::string>& args) {
  for (int i = 1; i < argc; i += 2) {
    std::string flag = argv[i];
    if (i + 1 >= argc ||
        (flag != "--version" && flag != "--game-root" && flag != "--endpoints" && flag != "--manifest")) {
      return false;
    }
    args[flag] = argv[i + 1];
  }
  return args.count("--version") && args.count("--game-root") && args.count("--endpoints");
}

int fail(const std::string& step, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", step.c_str(), text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  if (!parse(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();

  auto endpoints = core::load_service_endpoints(args["--endpoints"]);
  if (!endpoints) return fail("endpoints", endpoints.error().message);
  loaders::vanilla::VanillaEnvironment env = loaders::vanilla::vanilla_environment(*endpoints);
  if (args.count("--manifest")) env.version_manifest = args["--manifest"];

  loaders::VersionDescriptor descriptor;
  descriptor.name = args["--version"];
  descriptor.game_version = args["--version"];
  descriptor.game_root = args["--game-root"];

  auto doc = loaders::vanilla::fetch_vanilla_metadata(descriptor, env, {});
  if (!doc) return fail("version lookup", doc.error().text());
  auto version = loaders::vanilla::build_vanilla_version(descriptor, *doc, env, {});
  if (!version) return fail("version", version.error().text());

  launch::InstallReport report;
  auto installed = launch::install_version_files(descriptor, *version, {}, {}, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("downloaded %zu reused %zu failed %zu\n", report.downloaded, report.reused, report.failed);
  std::printf("time %.3f s\n", seconds);
  if (!installed) return fail("install", installed.error().text());
  return 0;
}
