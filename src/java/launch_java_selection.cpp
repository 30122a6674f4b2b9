#include "src/java/launch_java_selection.h"

#include <optional>
#include <string>

#include "src/config/config_store.h"
#include "src/config/launcher_dirs.h"

namespace quenvar {
namespace java = vornic::java;

TextResult<java::JavaSelection> launch_java_selection(const Services& services, vornic::platform::LogSink log) {
  auto dirs = launcher_project_dirs();
  if (!dirs) return text_error(dirs.error());
  auto configured = [&config = services.config]() -> std::optional<std::string> {
    auto loaded = config.load();
    if (!loaded) return std::nullopt;
    return loaded->java.jvm_path;
  };
  return java::JavaSelection{services.processes,
                             services.java_paths,
                             dirs->cache_dir,
                             dirs->data_dir,
                             configured,
                             java::system_java_search_places(services.environment.java_home,
                                                             services.environment.path, {}),
                             java::temurin_installer(services.downloads, services.endpoints),
                             std::move(log)};
}

}  // namespace quenvar
