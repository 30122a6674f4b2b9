/*
 * Builds two inputs that later steps pass to the vornic layers: the download setup, wired to the
 * launch's own output, and the version descriptor, filled from the resolved local launch config.
 */
#include "src/launch/launch_state.h"

#include "src/config/launcher_dirs.h"

namespace quenvar::launch {

vornic::launch::LaunchDownloadSetup LaunchState::download_setup() const {
  // The curl fallback is looked for on the launcher's own PATH.
  auto setup = vornic::launch::launch_download_setup(services().downloads, services().processes,
                                                     services().endpoints.neoforge_maven,
                                                     services().endpoints.maven_central, external_roots(),
                                                     services().environment.path);
  // Copies the output sink into the lambda, so the returned setup logs to the launch output
  // without referring back to this state.
  setup.log = [out = env.out](const std::string& line) { out(line); };
  return setup;
}

vornic::loaders::VersionDescriptor LaunchState::version_descriptor() const {
  vornic::loaders::VersionDescriptor d;
  d.name = config.version_name;
  d.loader_version = config.loader_version;
  d.game_version = config.game_version;
  d.game_root = config.game_root;
  // Without launcher project dirs java_dir is left at its default; otherwise it points at the jre
  // folder under the launcher's config dir.
  if (auto dirs = launcher_project_dirs()) d.java_dir = dirs->config_dir / "jre";
  d.loader = config.loader;
  return d;
}

}  // namespace quenvar::launch
