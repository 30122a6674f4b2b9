#include "src/java/launch_java_selection.h"

#include <optional>
#include <string>

#include "src/config/launcher_dirs.h"

namespace quenvar {

TextResult<vornic::java::JavaSelection> launch_java_selection(const Services& services,
                                                      std::optional<std::string> configured_java,
                                                      vornic::platform::LogSink log) {
  auto dirs = launcher_project_dirs();
  if (!dirs) return text_error(dirs.error());
  return vornic::java::JavaSelection{services.processes,
                             services.java_paths,
                             dirs->cache_dir,
                             dirs->data_dir,
                             std::move(configured_java),
                             vornic::java::system_java_search_places(services.environment.java_home,
                                                             services.environment.path,
                                                             services.environment.home, {},
                                                             services.java_install_roots),
                             vornic::java::temurin_installer(services.downloads, services.endpoints),
                             std::move(log)};
}

}  // namespace quenvar
