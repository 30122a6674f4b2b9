#include "src/java/launch_java_selection.h"

#include <optional>
#include <string>

#include "src/config/launcher_dirs.h"

namespace quenvar {
namespace java = vornic::java;

TextResult<java::JavaSelection> launch_java_selection(const Services& services,
                                                      std::optional<std::string> configured_java,
                                                      vornic::platform::LogSink log) {
  auto dirs = launcher_project_dirs();
  if (!dirs) return text_error(dirs.error());
  return java::JavaSelection{services.processes,
                             services.java_paths,
                             dirs->cache_dir,
                             dirs->data_dir,
                             std::move(configured_java),
                             java::system_java_search_places(services.environment.java_home,
                                                             services.environment.path, {}),
                             java::temurin_installer(services.downloads, services.endpoints),
                             std::move(log)};
}

}  // namespace quenvar
