#include "src/app/update_switch.h"

namespace quenvar {

std::optional<UpdateHelperArgs> parse_update_switch(std::span<const std::string> args) {
  if (args.empty() || args[0] != kApplyUpdateSwitch) return std::nullopt;
  std::optional<std::string> source, target, backup, log;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& flag = args[i];
    const std::string& value = args[i + 1];
    if (flag == "--source") {
      source = value;
    } else if (flag == "--target") {
      target = value;
    } else if (flag == "--backup") {
      backup = value;
    } else if (flag == "--log") {
      log = value;
    }
  }
  if (!source || !target || !backup || !log) return std::nullopt;
  return UpdateHelperArgs{std::move(*source), std::move(*target), std::move(*backup), std::move(*log)};
}

}  // namespace quenvar
