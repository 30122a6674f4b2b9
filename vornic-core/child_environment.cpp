#include "vornic-core/child_environment.h"

#include <vector>

#include "platform/game_process.h"

namespace vornic::core {

std::map<std::string, std::string> child_environment() {
  const std::vector<std::string> hidden(kLauncherOnlyVariables.begin(), kLauncherOnlyVariables.end());
  return platform::current_environment_without(hidden);
}

}  // namespace vornic::core
